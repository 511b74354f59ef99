#include "render/clap_library.h"

#include <stdexcept>

namespace zelvane {

ClapLibrary::ClapLibrary(const std::string& path) : path_(path), library_(path) {
    if (!library_.loaded()) throw std::runtime_error(library_.error());
    entry_ = static_cast<const clap_plugin_entry*>(library_.symbol("clap_entry"));
    if (entry_ == nullptr) throw std::runtime_error(path + " exports no clap_entry");
}

ClapLibrary::~ClapLibrary() {
    if (initialised_) entry_->deinit();
}

void* ClapLibrary::symbol(const char* name) const { return library_.symbol(name); }

const clap_plugin_factory* ClapLibrary::initFactory() {
    if (!initialised_) {
        if (!entry_->init(path_.c_str())) return nullptr;
        initialised_ = true;
    }
    return static_cast<const clap_plugin_factory*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

} // namespace zelvane
