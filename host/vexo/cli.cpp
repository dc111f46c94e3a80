// The subcommand table and the dispatch from a command line to one of its rows.
#include "cli.hpp"

#include <algorithm>
#include <new>

#include "command.hpp"
#include "options.hpp"
#include "subcommands.hpp"

#ifndef VEXO_VERSION
#define VEXO_VERSION "unknown"
#endif

namespace vexo::cli {

namespace {

// One row per command. The bit is matched against the commands mask of each option, which decides
// the options its usage lists; ParseOptions receives the same bit.
struct Subcommand {
    const char* name;
    Command bit;
    const char* arguments;  // what follows the name in the usage, options left out
    const char* summary;
    int (*run)(const Context& context);
};

// The general usage prints the rows in this order.
constexpr Subcommand kSubcommands[] = {
    {"plugins", kPlugins, "", "list the plug-ins: kind, label, description", ListPlugins},
    {"info", kInfo, "MODEL", "describe the model: table sizes, objects, textures, animations, bounds", DescribeModel},
    {"render", kRender, "MODEL -o OUT.png", "import MODEL, run the tools on it, draw it and write a PNG", RenderModel},
    {"run", kRun, "PLUGIN [--in MODEL]", "run one plug-in (a tool on the imported model) and print the tables",
     RunPlugin},
    {"pick", kPick, "MODEL X Y", "print the face and the point visible at pixel X Y of the picture render draws",
     PickAt},
    {"convert", kConvert, "MODEL -o OUT", "import MODEL, run the tools on it and write it as .glb, .gltf, .obj, .ply, .stl or .json",
     ConvertModel},
#ifdef VEXO_WITH_VIEW
    {"view", kView, "MODEL", "show and edit the model in the browser, drawn by Vexo_Main (a local web server)",
     ViewModel},
#endif
};

// The comparison is exact, case included. The result points into the constant table and so stays
// valid for the whole program.
const Subcommand* FindSubcommand(const std::string& name) {
    for (const auto& s : kSubcommands) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

void PrintSubcommandUsage(std::ostream& out, const Subcommand& s) {
    out << "usage: vexo " << s.name << (*s.arguments != '\0' ? " " : "") << s.arguments << " [options]\n"
        << "  " << s.summary << "\noptions:\n";
    // The lines are gathered before printing because the help column depends on the longest left
    // part.
    std::vector<std::pair<std::string, const char*>> lines;
    std::size_t width = 0;
    for (const OptionSpec& o : OptionTable()) {
        if ((o.commands & s.bit) == 0) continue;
        // Four spaces stand in for a two-character alias with its comma and space, so that the
        // long names line up.
        std::string left = o.alias != nullptr ? std::string(o.alias) + ", " + o.name : std::string("    ") + o.name;
        if (o.value != nullptr) left += std::string(" ") + o.value;
        width = std::max(width, left.size());
        lines.emplace_back(std::move(left), o.help);
    }
    // The widest entry gets two spaces before its help; one of 12 characters in a width of 20 gets
    // ten.
    for (const auto& [left, help] : lines) out << "  " << left << std::string(width - left.size() + 2, ' ') << help << '\n';
}

}  // namespace

// Returns false, with nothing written, when a command is named but unknown; an empty name asks for
// the general usage.
bool PrintUsage(std::ostream& out, const std::string& command) {
    if (!command.empty()) {
        const Subcommand* s = FindSubcommand(command);
        if (s == nullptr) return false;
        PrintSubcommandUsage(out, *s);
        return true;
    }
    out << "usage: vexo COMMAND [arguments] [options]\ncommands:\n";
    for (const auto& s : kSubcommands) {
        const std::string left = std::string(s.name) + (*s.arguments != '\0' ? " " : "") + s.arguments;
        out << "  vexo " << left << "\n      " << s.summary << '\n';
    }
    out << "\"vexo COMMAND --help\" lists the options of one command. Plug-ins are loaded from\n"
           "lib/vexo under the prefix of an installed vexo, else from the program's own folder, unless\n"
           "--plugins names a folder; a plug-in is named by its file name (Import3DS, \"Vexo Area\")\n"
           "or its label.\n";
    return true;
}

// Yields the command's own exit code, 0 for help and version output, and 1 for a failure. Failures
// from parsing and from the commands are thrown, and the handlers below turn them into one message
// on err.
int RunCommand(const std::vector<std::string>& args, const std::filesystem::path& plugin_folder,
               std::ostream& out, std::ostream& err) {
    // Declared outside the try block so that the Failure handler can name the command; it stays
    // null until one is found.
    const Subcommand* current = nullptr;
    try {
        // FailUsage must not return, as args[0] is read right after it.
        if (args.empty()) FailUsage("no command given");
        const std::string& name = args[0];
        if (name == "--version") {
            out << "vexo " << VEXO_VERSION << '\n';
            return 0;
        }
        if (name == "help" || name == "--help" || name == "-h") {
            const std::string topic = args.size() > 1 ? args[1] : std::string();
            if (!PrintUsage(out, topic)) FailUsage("unknown command \"" + topic + "\"");
            return 0;
        }
        const Subcommand* s = FindSubcommand(name);
        if (s == nullptr) FailUsage("unknown command \"" + name + "\"");
        // Set before the options are parsed, so that a bad option of render points the user to
        // "vexo render --help", whereas an unknown command points to "vexo help".
        current = s;
        const Options options = ParseOptions(s->bit, name, {args.begin() + 1, args.end()});
        // Help takes precedence over version, and with either one the command itself does not run.
        if (options.help) {
            PrintSubcommandUsage(out, *s);
            return 0;
        }
        if (options.version) {
            out << "vexo " << VEXO_VERSION << '\n';
            return 0;
        }
        return s->run(Context{options, plugin_folder, out, err});
    } catch (const Failure& f) {
        err << "vexo: " << f.message << '\n';
        if (f.show_usage) {
            err << "run \"vexo " << (current != nullptr ? std::string(current->name) + " --help" : std::string("help"))
                << "\" for the usage\n";
        }
        return 1;
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, and reported with a fixed text that
        // needs no string to be built.
        err << "vexo: out of memory\n";
        return 1;
    } catch (const std::exception& e) {
        err << "vexo: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace vexo::cli
