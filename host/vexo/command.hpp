// What every subcommand of the vexo command shares: the parsed options, the failure that
// ends a command, and the steps from the command line to a prepared model.
//
// A subcommand is one row of the table in cli.cpp (name, arguments, summary, entry point)
// and the bit below; options say in their own table (options.cpp) which subcommands take
// them, so parsing, the per-subcommand --help and the checks all come from the two tables.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue.hpp"
#include "scene.hpp"
#include "session.hpp"

namespace vexo::cli {

enum Command : unsigned {
    kPlugins = 1u << 0,
    kInfo = 1u << 1,
    kRender = 1u << 2,
    kRun = 1u << 3,
    kPick = 1u << 4,
    kConvert = 1u << 5,
    kView = 1u << 6,
};

// Subcommands that import a model and may change it before use: frame, selection, tools.
inline constexpr unsigned kPreparing = kInfo | kRender | kRun | kPick | kConvert | kView;
// Subcommands that draw the model as `render` does.
inline constexpr unsigned kDrawing = kRender | kPick | kView;
inline constexpr unsigned kAllCommands = kPlugins | kPreparing;

struct Options {
    Command command = kPlugins;
    std::vector<std::string> positional;
    bool help = false;
    bool version = false;
    std::optional<std::filesystem::path> plugins, output, input, texture;
    RenderSettings render;
    std::vector<std::string> tools;
    std::optional<int> percent, frame;
    bool select_all = false;
    bool no_normals = false;  // hand the tools no computed normals
    bool dump = false;
    bool json = false;
    int port = 0;       // view: 0 picks a free port
    bool open = false;  // view: start the browser
    bool fast_png = false;
    // A sequence of pictures instead of one: frames first to last, an animation's frames,
    // or views around the model; drawn by `jobs` threads (0: one per core).
    std::optional<std::pair<int, int>> frames;
    std::optional<std::string> animation;
    std::optional<int> turntable;
    int jobs = 0;
};

// A failure ends the command with one line on the error stream and exit status 1;
// `show_usage` adds where the usage is, for a command line that was not understood.
struct Failure {
    std::string message;
    bool show_usage = false;
};

[[noreturn]] void Fail(std::string message);
[[noreturn]] void FailUsage(std::string message);

struct Context {
    const Options& options;
    std::filesystem::path plugin_folder;  // where the plug-ins are unless --plugins
    std::ostream& out;
    std::ostream& err;
};

// The plug-ins of --plugins or the program's folder; notes about libraries that could not
// be loaded go to the error stream.
Catalogue LoadCatalogue(const Context& context);

// A model imported from the file named on the command line and prepared as the options
// say. The catalogue outlives the session: the plug-ins stay loaded while the model lives.
struct PreparedModel {
    Catalogue catalogue;
    std::unique_ptr<Session> session;
    std::filesystem::path file;
    // What the file's header shows to be wrong with an import that still went through
    // (DiagnoseModelFile); printed as a note when the model has faces, else left to the
    // subcommand, which has nothing to show.
    std::string damage;

    const host::Model& model() const { return session->model(); }
};

// The model file given: exists and is a regular file, else a failure naming it.
void RequireModelFile(const std::filesystem::path& file);

// The plug-in called `name` in the catalogue, else a failure listing the plug-ins.
PluginEntry& FindPlugin(Catalogue& catalogue, const std::string& name);

// Imports `file` with the importer whose file filter matches it, then takes the --frame,
// selects every point for --select-all and runs the --tool chain, in that order (a frame
// replaces the imported points before tools add points of their own).
PreparedModel PrepareModel(const Context& context, const std::filesystem::path& file);

// A damaged file the import read no face from is a failure for a command that would
// otherwise write or report an empty model as if it were the file's (info describes it).
void RequireImportedFaces(const PreparedModel& prepared);
// The same with a catalogue already loaded, the importer named (empty: chosen by the
// file's name) and the tool chain given instead of --tool.
PreparedModel PrepareModel(const Context& context, Catalogue catalogue, const std::filesystem::path& file,
                           const std::string& importer, const std::vector<std::string>& tools);

// The textures the prepared model is drawn with: its own, found beside the model file, or
// the one --texture names. Notes about textures not found or not read go to `notes`.
TextureSet LoadTextures(const Context& context, const PreparedModel& prepared, std::vector<std::string>& notes);

// One normal record per point, from the faces around it (the renderer's smooth normals);
// zero for points no face uses.
std::vector<NormalRecord> PointNormalRecords(const host::Tables& model);

// The file name of the tool whose dialog takes --percent.
inline constexpr char kSoftSplitter[] = "SoftSplitter";

// The one model file of a subcommand that takes exactly one.
std::filesystem::path SingleModel(const Context& context, const char* command);

}  // namespace vexo::cli
