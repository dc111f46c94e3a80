// The plug-ins the vexo command knows: every loadable plug-in library of one folder, with
// its kind, labels and descriptions, and the two look-ups the command needs (the importer
// for a file, a plug-in by name).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexo_host/host.hpp"

namespace vexo::cli {

struct PluginEntry {
    std::string name;  // file name without the library suffix: "Import3DS", "Vexo Area"
    std::unique_ptr<host::Plugin> plugin;
    int type = 0;                 // GetType(): 1 import, 3 tool, anything else is listed as unknown
    std::string label_russian;    // ReturnLabel(0), Windows-1251 bytes as returned
    std::string label_english;    // ReturnLabel(1)
    std::string info_russian;     // GetInfo(0)
    std::string info_english;     // GetInfo(1)
};

class Catalogue {
public:
    // Loads every plug-in library in `folder`, sorted by name. Libraries that are not
    // plug-ins (the raster library, the user32 stand-in, anything named lib*) are passed
    // over; a library that looks like a plug-in but cannot be loaded adds a line to `notes`.
    static Catalogue Scan(const std::filesystem::path& folder, std::vector<std::string>& notes);

    const std::vector<PluginEntry>& entries() const noexcept { return entries_; }

    // The first importer whose file filter (either language) matches the file's name.
    PluginEntry* ImporterFor(const std::filesystem::path& file);

    // A plug-in by its file name or either of its labels (labels compared in UTF-8), case
    // not significant for ASCII letters. Null when nothing matches.
    PluginEntry* Find(std::string_view name);

private:
    std::vector<PluginEntry> entries_;
};

// The suffix of loadable libraries on this system (".so").
std::string_view LibrarySuffix() noexcept;

// Whether a file-dialog filter ("Text (*.3ds)|*.3ds|", any number of text|pattern pairs,
// patterns separated by ';') accepts `file_name`. Patterns use '*' and '?' and ignore the
// case of ASCII letters, as Windows file dialogs do.
bool FilterMatches(std::string_view filter, std::string_view file_name);

// Equal but for the case of ASCII letters.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// Wildcard match of one pattern ('*' any run, '?' one character), ASCII case ignored.
bool WildcardMatches(std::string_view pattern, std::string_view text);

}  // namespace vexo::cli
