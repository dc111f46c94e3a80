// Files built into the program: the page's HTML, CSS and JavaScript and the resource
// scripts the page's dialog forms are laid out from.
#pragma once

#include <string_view>
#include <vector>

namespace vexo::view {

struct EmbeddedFile {
    std::string_view name;  // file name without folder: "index.html"
    std::string_view bytes;
};

extern const std::vector<EmbeddedFile> kEmbeddedFiles;

// The bytes of the embedded file `name`, or null when there is none.
inline const std::string_view* FindEmbedded(std::string_view name) {
    for (const EmbeddedFile& f : kEmbeddedFiles) {
        if (f.name == name) return &f.bytes;
    }
    return nullptr;
}

}  // namespace vexo::view
