// Loading a plug-in library and finding its six entry points.
#include <dlfcn.h>

#include "vexo_host/host.hpp"

namespace vexo::host {

namespace {

template <class Fn>
bool Find(void* handle, const char* name, Fn& out, std::string& error) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        error = std::string("missing entry point ") + name;
        return false;
    }
    out = reinterpret_cast<Fn>(symbol);
    return true;
}

}  // namespace

std::unique_ptr<Plugin> Plugin::Load(const std::string& path, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why != nullptr ? why : "unknown error");
        return nullptr;
    }
    std::unique_ptr<Plugin> plugin(new Plugin());
    plugin->path_ = path;
    plugin->handle_ = handle;
    if (!Find(handle, "GetType", plugin->get_type_, error) || !Find(handle, "GetInfo", plugin->get_info_, error) ||
        !Find(handle, "ReturnLabel", plugin->return_label_, error) ||
        !Find(handle, "InitWindow", plugin->init_window_, error) ||
        !Find(handle, "ReturnData", plugin->return_data_, error) ||
        !Find(handle, "ExecFunction", plugin->exec_function_, error)) {
        error = path + ": " + error;
        return nullptr;
    }
    return plugin;
}

Plugin::~Plugin() {
    if (handle_ != nullptr) dlclose(handle_);
}

}  // namespace vexo::host
