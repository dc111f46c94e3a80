// Loads the installed 3D Studio importer the way a host of its own would and asks it what
// it is, using the installed message codes.
#include <vexo_plugin/messages.hpp>
#include <vexo_plugin/records.hpp>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

static_assert(sizeof(vexo::FaceRecord) == 20, "the installed records keep their byte layout");

int main() {
    const char* path = VEXO_PLUGIN_DIR "/Import3DS.so";
    void* plugin = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr) {
        std::printf("cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    auto get_type = reinterpret_cast<int (*)()>(dlsym(plugin, "GetType"));
    auto return_label = reinterpret_cast<const char* (*)(int)>(dlsym(plugin, "ReturnLabel"));
    const bool is_importer = get_type != nullptr && get_type() == vexo::PLUGIN_TYPE_IMPORT;
    const char* label = return_label != nullptr ? return_label(1) : nullptr;
    if (!is_importer || label == nullptr || std::strstr(label, "*.3ds") == nullptr) {
        std::printf("%s does not present itself as the 3DS importer\n", path);
        return 1;
    }
    std::printf("loaded %s: %s\n", path, label);
    dlclose(plugin);
    return 0;
}
