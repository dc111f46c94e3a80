// Finding plug-ins in a folder and choosing among them.
#include "catalogue.hpp"

#include <algorithm>
#include <system_error>

#include "vexo_common/cp1251.hpp"

namespace vexo::cli {

namespace {

// Bytes above 127 pass unchanged and the locale plays no part, so UTF-8 and Windows-1251 text can
// both go through it.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Libraries of the build folder that are no plug-ins.
bool IsKnownNonPlugin(std::string_view stem) {
    return stem.starts_with("lib") || stem == "Vexo_Main";
}

std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first: std::equal takes the length from a alone and would read
    // past a shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string_view LibrarySuffix() noexcept { return ".so"; }

bool WildcardMatches(std::string_view pattern, std::string_view text) {
    // Iterative match with one backtrack point: the last '*' seen.
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            // Lets the last '*' take one more character and retries from there. With "*.3ds" on
            // "a.3.3ds", ".3" matches at 1, then 'd' meets '.', so the match resumes at 2, fails,
            // and succeeds from 3.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Text is used up, so whatever pattern is left must have been '*' matching nothing: "*.3ds"
    // fails on "a.3" with "ds" left over.
    return p == pattern.size();
}

bool FilterMatches(std::string_view filter, std::string_view file_name) {
    // Fields alternate: display text, pattern list, display text, pattern list...
    std::size_t field = 0;
    while (!filter.empty()) {
        const std::size_t bar = filter.find('|');
        const std::string_view part = filter.substr(0, bar);
        // In "Text (*.3ds)|*.3ds|" field 0 is skipped although it contains a pattern, and field 1
        // is tested.
        if (field % 2 == 1) {
            std::string_view list = part;
            while (!list.empty()) {
                const std::size_t semi = list.find(';');
                std::string_view pattern = list.substr(0, semi);
                while (!pattern.empty() && pattern.front() == ' ') pattern.remove_prefix(1);
                while (!pattern.empty() && pattern.back() == ' ') pattern.remove_suffix(1);
                if (!pattern.empty() && WildcardMatches(pattern, file_name)) return true;
                if (semi == std::string_view::npos) break;
                list.remove_prefix(semi + 1);
            }
        }
        if (bar == std::string_view::npos) break;
        filter.remove_prefix(bar + 1);
        ++field;
    }
    return false;
}

// Collects the paths first and loads them afterwards, because directory order is unspecified and
// the order of entries_ decides which plug-in the look-ups return. A plug-in that fails to load
// leaves a note and the scan goes on.
Catalogue Catalogue::Scan(const std::filesystem::path& folder, std::vector<std::string>& notes) {
    Catalogue catalogue;
    std::error_code ec;
    std::vector<std::filesystem::path> candidates;
    // The error_code forms keep a bad folder from throwing. If reading fails midway, the
    // candidates found so far are still loaded.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        if (path.extension() != LibrarySuffix()) continue;
        if (IsKnownNonPlugin(path.stem().string())) continue;
        // A separate code, so that a failed type query skips one entry without ending the loop or
        // being reported as a folder error.
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        candidates.push_back(path);
    }
    if (ec) notes.push_back("cannot read the plug-in folder " + folder.string() + ": " + ec.message());
    std::sort(candidates.begin(), candidates.end());
    for (const auto& path : candidates) {
        std::string error;
        auto plugin = host::Plugin::Load(path.string(), error);
        if (!plugin) {
            notes.push_back(error);
            continue;
        }
        PluginEntry entry;
        entry.name = path.stem().string();
        entry.type = plugin->GetType();
        // Text turns a null label or description into an empty string.
        entry.label_russian = Text(plugin->ReturnLabel(0));
        entry.label_english = Text(plugin->ReturnLabel(1));
        entry.info_russian = Text(plugin->GetInfo(0));
        entry.info_english = Text(plugin->GetInfo(1));
        // Moved last, since the calls above still need the plugin pointer.
        entry.plugin = std::move(plugin);
        catalogue.entries_.push_back(std::move(entry));
    }
    return catalogue;
}

// An importer's label doubles as its file-dialog filter. The result points into entries_, so it
// lasts only as long as the catalogue's entries do.
PluginEntry* Catalogue::ImporterFor(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    for (auto& entry : entries_) {
        if (entry.type != PLUGIN_TYPE_IMPORT) continue;
        if (FilterMatches(entry.label_english, name) || FilterMatches(entry.label_russian, name)) return &entry;
    }
    return nullptr;
}

// File names get a full pass of their own, so a plug-in's file name wins over an equal label of an
// earlier entry.
PluginEntry* Catalogue::Find(std::string_view name) {
    for (auto& entry : entries_) {
        if (EqualIgnoringCase(entry.name, name)) return &entry;
    }
    for (auto& entry : entries_) {
        if (EqualIgnoringCase(Cp1251ToUtf8(entry.label_english), name) ||
            EqualIgnoringCase(Cp1251ToUtf8(entry.label_russian), name)) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace vexo::cli
