// vexo plugins: every plug-in with its kind, labels and descriptions in UTF-8.
#include "vexo_common/cp1251.hpp"
#include "subcommands.hpp"

namespace vexo::cli {

namespace {

const char* TypeName(int type) {
    switch (type) {
        case PLUGIN_TYPE_IMPORT: return "import";
        case PLUGIN_TYPE_TOOL: return "tool";
        default: return "unknown kind";
    }
}

// Text with every line after the first indented by `indent`; trailing line feeds dropped.
std::string Indented(std::string text, const std::string& indent) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '\n') out += indent;
    }
    return out;
}

// One field in English and, where the plug-in gives a different text, in Russian.
void PrintField(std::ostream& out, const char* title, const char* russian_title, const std::string& english,
                const std::string& russian) {
    const std::string indent(16, ' ');
    out << title << Indented(Cp1251ToUtf8(english), indent) << '\n';
    if (english != russian) out << russian_title << Indented(Cp1251ToUtf8(russian), indent) << '\n';
}

}  // namespace

int ListPlugins(const Context& context) {
    if (!context.options.positional.empty()) FailUsage("plugins takes no arguments");
    const Catalogue catalogue = LoadCatalogue(context);
    for (const auto& e : catalogue.entries()) {
        context.out << e.name << " (" << TypeName(e.type) << ")\n";
        PrintField(context.out, "  label:        ", "  label (ru):   ", e.label_english, e.label_russian);
        PrintField(context.out, "  description:  ", "  (ru):         ", e.info_english, e.info_russian);
    }
    return 0;
}

}  // namespace vexo::cli
