#include "tests/support/clap_library.h"

#include <gtest/gtest.h>

namespace zelvane {
namespace {

// Both deliverables export the engine's C interface beside clap_entry.
TEST(ZelvaneClap, ExportsTheEngineCInterface) {
    const char* const exports[] = {
        "brindlecove_zelvane_config_default",
        "brindlecove_zelvane_core_version",
        "brindlecove_zelvane_get_bump_malloc",
        "brindlecove_zelvane_set_bump_malloc",
        "brindlecove_zelvane_engine_float_new",
        "brindlecove_zelvane_engine_float_delete",
        "brindlecove_zelvane_engine_float_reset",
        "brindlecove_zelvane_engine_float_setCallbacks",
        "brindlecove_zelvane_engine_float_process",
        "brindlecove_zelvane_engine_float_bands",
        "brindlecove_zelvane_engine_float_nominalHz",
        "brindlecove_zelvane_engine_float_nominalBand",
        "brindlecove_zelvane_engine_float_subRate",
        "brindlecove_zelvane_engine_float_latencySamples",
        "brindlecove_zelvane_engine_float_tailSamples",
        "brindlecove_zelvane_engine_float_inputReal",
        "brindlecove_zelvane_engine_float_inputImag",
        "brindlecove_zelvane_engine_float_inputHz",
        "brindlecove_zelvane_engine_float_setInputReal",
        "brindlecove_zelvane_engine_float_setInputImag",
        "brindlecove_zelvane_engine_float_setInputHz",
        "brindlecove_zelvane_engine_float_addOutputSplit",
        "brindlecove_zelvane_engine_float_addOutputInterleaved",
        "brindlecove_zelvane_engine_float_addOutputSplitMoved",
        "brindlecove_zelvane_engine_float_addOutputInterleavedMoved",
    };
    test::ClapLibrary library;
    for (const char* name : exports) EXPECT_NE(library.symbol(name), nullptr) << name;
}

} // namespace
} // namespace zelvane
