// Loading a plug-in library and finding its six entry points.
#include <dlfcn.h>

#include "vexo_host/host.hpp"

namespace vexo::host {

namespace {

void* Symbol(void* handle, const char* name) { return dlsym(handle, name); }

}  // namespace

std::unique_ptr<Plugin> Plugin::Load(const std::string& path, std::string& error) {
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps this library's symbols from serving libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why != nullptr ? why : "unknown error");
        return nullptr;
    }
    std::unique_ptr<Plugin> plugin(new Plugin());
    plugin->path_ = path;
    // Stored before the entry points are looked up, so that the early return below closes the
    // library through the destructor.
    plugin->handle_ = handle;
    std::string missing;
    if (!FindEntryPoints(handle, &Symbol, plugin->entry_, missing)) {
        error = path + ": missing entry point " + missing;
        return nullptr;
    }
    return plugin;
}

Plugin::~Plugin() {
    if (handle_ != nullptr) dlclose(handle_);
}

}  // namespace vexo::host
