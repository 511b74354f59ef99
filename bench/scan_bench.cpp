// A host's plug-in scan: load zelvane.clap, init its entry, read the ten
// descriptors from its factory, deinit and unload. The time a host's scanner
// spends on the library, which descriptors and registration must keep short.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>

#include "plugin/clap_abi.h"

namespace {

using namespace zelvane;

// Touches every descriptor field a scanner shows, so nothing is skipped.
std::size_t readDescriptor(const clap_plugin_descriptor& descriptor) {
    std::size_t bytes = std::strlen(descriptor.id) + std::strlen(descriptor.name) +
                        std::strlen(descriptor.vendor) + std::strlen(descriptor.url) +
                        std::strlen(descriptor.version) + std::strlen(descriptor.description);
    for (const char* const* feature = descriptor.features; *feature != nullptr; ++feature)
        bytes += std::strlen(*feature);
    return bytes;
}

void BM_ScanLibrary(benchmark::State& state) {
    for (auto _ : state) {
        void* library = dlopen(ZELVANE_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            state.SkipWithError("zelvane.clap did not load");
            return;
        }
        const auto* entry = static_cast<const clap_plugin_entry*>(dlsym(library, "clap_entry"));
        std::size_t bytes = 0;
        if (entry != nullptr && entry->init(ZELVANE_CLAP_PATH)) {
            const auto* factory =
                static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
            const std::uint32_t count = factory->get_plugin_count(factory);
            for (std::uint32_t i = 0; i < count; ++i)
                bytes += readDescriptor(*factory->get_plugin_descriptor(factory, i));
            entry->deinit();
        }
        benchmark::DoNotOptimize(bytes);
        dlclose(library);
    }
}
BENCHMARK(BM_ScanLibrary)->Unit(benchmark::kMicrosecond);

} // namespace
