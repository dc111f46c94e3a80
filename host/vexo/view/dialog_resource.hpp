// The dialogs of the plug-ins' resource scripts, read so that the page can show a plug-in's
// dialog as a form with the dialog's own caption, texts and layout.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexo::view {

struct DialogControl {
    enum Kind { kButton, kLabel, kEdit } kind = kLabel;
    int id = -1;
    std::string text;  // UTF-8
    int x = 0, y = 0, width = 0, height = 0;  // dialog units
    bool digits_only = false;                 // ES_NUMBER
};

struct DialogResource {
    int id = 0;
    std::string caption;  // UTF-8
    int width = 0, height = 0;
    std::vector<DialogControl> controls;  // in the script's order
};

// The DIALOG resources of a resource script whose strings are Windows-1251 bytes (written
// plainly or as C escapes); names such as IDOK or IDC_PERCENT are resolved from the #define
// lines of `header` and the Windows button identifiers. A dialog the reader cannot follow
// ends the list there.
std::vector<DialogResource> ParseDialogs(std::string_view script, std::string_view header);

// Dialog `id` of the plug-in named `plugin` (its file name), from the resource scripts built
// into the program.
std::optional<DialogResource> FindPluginDialog(std::string_view plugin, int id);

// The range a plug-in's dialog procedure keeps the number of field `id` of its dialog in
// (the soft splitter's percentage: 0 to 100), when it has one.
std::optional<std::pair<int, int>> FieldLimits(std::string_view plugin, int id);

}  // namespace vexo::view
