// Parsing the command line and running the three commands.
#include "cli.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "catalogue.hpp"
#include "dump.hpp"
#include "plugin/cp1251.hpp"
#include "scene.hpp"
#include "session.hpp"
#include "vexo_png/png_writer.hpp"

namespace vexo::cli {

namespace {

enum Command : unsigned { kInfo = 1, kRender = 2, kRun = 4 };

struct OptionSpec {
    const char* name;
    bool takes_value;
    unsigned commands;  // where it is accepted
};

constexpr OptionSpec kOptions[] = {
    {"--plugins", true, kInfo | kRender | kRun},
    {"-o", true, kRender},
    {"--output", true, kRender},
    {"--size", true, kRender},
    {"--yaw", true, kRender},
    {"--pitch", true, kRender},
    {"--background", true, kRender},
    {"--tool", true, kRender},
    {"--percent", true, kRender | kRun},
    {"--select-all", false, kRender | kRun},
    {"--frame", true, kRender | kRun},
    {"--in", true, kRun},
    {"--dump", false, kRun},
};

struct Options {
    Command command = kInfo;
    std::vector<std::string> positional;
    std::optional<std::filesystem::path> plugins, output, input;
    RenderSettings render;
    std::vector<std::string> tools;
    std::optional<int> percent, frame;
    bool select_all = false;
    bool dump = false;
};

// Failures of the command carry their message up to RunCommand.
struct Failure {
    std::string message;
};

[[noreturn]] void Fail(std::string message) { throw Failure{std::move(message)}; }

int ParseInt(const std::string& option, const std::string& text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        Fail(option + " needs a whole number, not \"" + text + "\"");
    }
    return value;
}

float ParseAngle(const std::string& option, const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || !std::isfinite(value) ||
        std::fabs(value) > 36000.0) {
        Fail(option + " needs an angle in degrees, not \"" + text + "\"");
    }
    return static_cast<float>(value);
}

void ParseSize(const std::string& text, RenderSettings& s) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) Fail("--size needs WIDTHxHEIGHT, such as 640x480, not \"" + text + "\"");
    const int w = ParseInt("--size", text.substr(0, x));
    const int h = ParseInt("--size", text.substr(x + 1));
    if (w < kMinSide || h < kMinSide || w > kMaxSide || h > kMaxSide) {
        Fail("--size: each side must be " + std::to_string(kMinSide) + " to " + std::to_string(kMaxSide) +
             " pixels, not " + text);
    }
    s.width = w;
    s.height = h;
}

Rgb ParseColour(const std::string& text) {
    std::string digits = text.starts_with("#") ? text.substr(1) : text;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (digits.size() != 6 || ec != std::errc() || end != digits.data() + digits.size()) {
        Fail("--background needs a colour RRGGBB in hexadecimal, not \"" + text + "\"");
    }
    return Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
               static_cast<std::uint8_t>(value)};
}

Options Parse(const std::vector<std::string>& args) {
    Options o;
    if (args.empty()) Fail("no command given");
    const std::string& command = args[0];
    if (command == "info") o.command = kInfo;
    else if (command == "render") o.command = kRender;
    else if (command == "run") o.command = kRun;
    else Fail("unknown command \"" + command + "\"");

    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') {
            o.positional.push_back(arg);
            continue;
        }
        std::optional<std::string> value;
        if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        const OptionSpec* spec = nullptr;
        for (const auto& s : kOptions) {
            if (arg == s.name) spec = &s;
        }
        if (spec == nullptr) Fail("unknown option " + arg);
        if ((spec->commands & o.command) == 0) Fail(arg + " is not an option of \"" + command + "\"");
        if (spec->takes_value && !value) {
            if (i + 1 >= args.size()) Fail(arg + " needs a value");
            value = args[++i];
        }
        if (!spec->takes_value && value) Fail(arg + " takes no value");

        if (arg == "--plugins") o.plugins = *value;
        else if (arg == "-o" || arg == "--output") o.output = *value;
        else if (arg == "--size") ParseSize(*value, o.render);
        else if (arg == "--yaw") o.render.yaw_degrees = ParseAngle(arg, *value);
        else if (arg == "--pitch") o.render.pitch_degrees = ParseAngle(arg, *value);
        else if (arg == "--background") o.render.background = ParseColour(*value);
        else if (arg == "--tool") o.tools.push_back(*value);
        else if (arg == "--percent") {
            o.percent = ParseInt(arg, *value);
            if (*o.percent < 0 || *o.percent > 100) Fail("--percent must be 0 to 100, not " + *value);
        } else if (arg == "--select-all") o.select_all = true;
        else if (arg == "--frame") {
            o.frame = ParseInt(arg, *value);
            if (*o.frame < 0) Fail("--frame must not be negative");
        } else if (arg == "--in") o.input = *value;
        else if (arg == "--dump") o.dump = true;
    }
    return o;
}

Catalogue LoadCatalogue(const Options& o, const std::filesystem::path& program_folder, std::ostream& err) {
    const std::filesystem::path folder = o.plugins.value_or(program_folder);
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) Fail("plug-in folder not found: " + folder.string());
    std::vector<std::string> notes;
    Catalogue catalogue = Catalogue::Scan(folder, notes);
    for (const auto& note : notes) err << "vexo: note: " << note << '\n';
    if (catalogue.entries().empty()) Fail("no plug-ins found in " + folder.string());
    return catalogue;
}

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

std::string ImporterList(const Catalogue& catalogue) {
    std::string list;
    for (const auto& e : catalogue.entries()) {
        if (e.type != PLUGIN_TYPE_IMPORT) continue;
        if (!list.empty()) list += ", ";
        list += e.name + " (" + Cp1251ToUtf8(e.label_english) + ")";
    }
    return list.empty() ? "none" : list;
}

std::string PluginList(const Catalogue& catalogue) {
    std::string list;
    for (const auto& e : catalogue.entries()) list += (list.empty() ? "" : ", ") + e.name;
    return list;
}

PluginEntry& FindPlugin(Catalogue& catalogue, const std::string& name) {
    PluginEntry* entry = catalogue.Find(name);
    if (entry == nullptr) Fail("unknown plug-in \"" + name + "\" (plug-ins: " + PluginList(catalogue) + ")");
    return *entry;
}

void RequireModelFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) Fail("model file not found: " + file.string());
    if (!std::filesystem::is_regular_file(file, ec)) Fail("not a file: " + file.string());
}

PluginEntry& ImporterFor(Catalogue& catalogue, const std::filesystem::path& file) {
    PluginEntry* importer = catalogue.ImporterFor(file);
    if (importer == nullptr) {
        const std::string ext = file.extension().string();
        Fail("no importer for " + (ext.empty() ? std::string("files without an extension") : "\"" + ext + "\" files") +
             " (importers: " + ImporterList(catalogue) + ")");
    }
    return *importer;
}

// Import, frame, selection and tools, in this order: a frame replaces the imported points
// before tools add points of their own.
void Prepare(Session& session, PluginEntry& importer, const std::filesystem::path& file, const Options& o,
             const std::vector<PluginEntry*>& tools) {
    std::string error;
    if (!session.Import(importer, file, error)) Fail(error);
    if (o.frame && !session.SelectFrame(*o.frame, error)) Fail(error);
    if (o.select_all) session.SelectAll();
    for (PluginEntry* tool : tools) {
        if (!session.RunTool(*tool, o.percent, error)) Fail(error);
    }
}

int Info(const Options& o, const std::filesystem::path& program_folder, std::ostream& out, std::ostream& err) {
    if (!o.positional.empty()) Fail("info takes no arguments");
    Catalogue catalogue = LoadCatalogue(o, program_folder, err);
    for (const auto& e : catalogue.entries()) {
        out << e.name << " (" << TypeName(e.type) << ")\n";
        const std::string indent = "                ";
        if (e.label_english == e.label_russian) {
            out << "  label:        " << Indented(Cp1251ToUtf8(e.label_english), indent) << '\n';
        } else {
            out << "  label:        " << Indented(Cp1251ToUtf8(e.label_english), indent) << '\n';
            out << "  label (ru):   " << Indented(Cp1251ToUtf8(e.label_russian), indent) << '\n';
        }
        if (e.info_english == e.info_russian) {
            out << "  description:  " << Indented(Cp1251ToUtf8(e.info_english), indent) << '\n';
        } else {
            out << "  description:  " << Indented(Cp1251ToUtf8(e.info_english), indent) << '\n';
            out << "  (ru):         " << Indented(Cp1251ToUtf8(e.info_russian), indent) << '\n';
        }
    }
    return 0;
}

int Render(const Options& o, const std::filesystem::path& program_folder, std::ostream& out, std::ostream& err) {
    if (o.positional.size() != 1) Fail("render needs exactly one model file");
    if (!o.output) Fail("render needs an output file: -o OUT.png");
    const std::filesystem::path file = o.positional[0];
    RequireModelFile(file);
    Catalogue catalogue = LoadCatalogue(o, program_folder, err);
    PluginEntry& importer = ImporterFor(catalogue, file);
    std::vector<PluginEntry*> tools;
    for (const auto& name : o.tools) tools.push_back(&FindPlugin(catalogue, name));

    Session session(err);
    Prepare(session, importer, file, o, tools);
    const host::Model& model = session.model();
    if (model.faces.empty()) Fail("the model in " + file.string() + " has no faces to draw");

    std::vector<std::string> notes;
    const TextureSet textures =
        TextureSet::Load(model, file.has_parent_path() ? file.parent_path() : ".", file.stem().string(), notes);
    for (const auto& note : notes) err << "vexo: note: " << note << '\n';
    RenderStats stats;
    const Image image = Render(model, textures, o.render, stats);
    if (stats.drawn == 0) Fail("none of the " + std::to_string(stats.faces) + " faces could be drawn");

    const std::string written = png::write_bgr24(o.output->string(), image.width, image.height,
                                                 reinterpret_cast<const unsigned char*>(image.bgr.data()), image.stride);
    if (!written.empty()) Fail("cannot write " + o.output->string() + ": " + written);
    out << "wrote " << o.output->string() << " (" << image.width << 'x' << image.height << "): " << stats.drawn
        << " faces drawn, " << stats.textured << " textured";
    if (stats.skipped > 0) out << ", " << stats.skipped << " skipped (corner outside the point table)";
    out << '\n';
    return 0;
}

int RunPlugin(const Options& o, const std::filesystem::path& program_folder, std::ostream& out, std::ostream& err) {
    if (o.positional.size() != 1) Fail("run needs exactly one plug-in name");
    Catalogue catalogue = LoadCatalogue(o, program_folder, err);
    PluginEntry& plugin = FindPlugin(catalogue, o.positional[0]);
    Session session(err);
    std::string error;
    if (plugin.type == PLUGIN_TYPE_IMPORT) {
        if (!o.input) Fail("run " + plugin.name + " needs the file to import: --in FILE");
        RequireModelFile(*o.input);
        Prepare(session, plugin, *o.input, o, {});
    } else if (plugin.type == PLUGIN_TYPE_TOOL) {
        if (o.input) {
            RequireModelFile(*o.input);
            Prepare(session, ImporterFor(catalogue, *o.input), *o.input, o, {&plugin});
        } else {
            if (o.frame && *o.frame != 0) Fail("--frame needs a model: --in FILE");
            if (!session.RunTool(plugin, o.percent, error)) Fail(error);
        }
    } else {
        Fail(plugin.name + " is a plug-in of unknown kind " + std::to_string(plugin.type));
    }
    if (o.dump) PrintTables(session.model(), out);
    else PrintSummary(session.model(), out);
    return 0;
}

}  // namespace

void PrintUsage(std::ostream& out) {
    out << "usage:\n"
           "  vexo info [--plugins DIR]\n"
           "      list the plug-ins: kind, label, description\n"
           "  vexo render MODEL -o OUT.png [--size WxH] [--yaw DEG] [--pitch DEG]\n"
           "              [--tool NAME]... [--percent N] [--select-all] [--frame N]\n"
           "              [--background RRGGBB] [--plugins DIR]\n"
           "      import MODEL with the importer whose file filter matches it, run the tools\n"
           "      in order (points mode; --select-all selects every point first, --percent is\n"
           "      the soft splitter's smoothing), draw it and write a PNG\n"
           "  vexo run PLUGIN [--in MODEL] [--dump] [--select-all] [--percent N] [--frame N]\n"
           "              [--plugins DIR]\n"
           "      run one plug-in (a tool on the model imported from --in) and print the\n"
           "      table sizes, or every table with --dump\n"
           "Plug-ins are looked for next to the program unless --plugins names a folder; a\n"
           "plug-in is named by its file name (Import3DS, \"Vexo Area\") or its label.\n";
}

int RunCommand(const std::vector<std::string>& args, const std::filesystem::path& program_folder,
               std::ostream& out, std::ostream& err) {
    if (!args.empty() && (args[0] == "help" || args[0] == "--help" || args[0] == "-h")) {
        PrintUsage(out);
        return 0;
    }
    try {
        const Options o = Parse(args);
        switch (o.command) {
            case kInfo: return Info(o, program_folder, out, err);
            case kRender: return Render(o, program_folder, out, err);
            case kRun: return RunPlugin(o, program_folder, out, err);
        }
        return 1;
    } catch (const Failure& f) {
        err << "vexo: " << f.message << '\n';
        if (f.message.starts_with("unknown command") || f.message.starts_with("no command") ||
            f.message.starts_with("unknown option")) {
            err << "run \"vexo help\" for the usage\n";
        }
        return 1;
    } catch (const std::bad_alloc&) {
        err << "vexo: out of memory\n";
        return 1;
    } catch (const std::exception& e) {
        err << "vexo: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace vexo::cli
