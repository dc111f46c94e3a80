// The steps every subcommand takes from the command line to a prepared model.
#include "command.hpp"

#include <algorithm>
#include <system_error>

#include "diagnose.hpp"
#include "model_json.hpp"
#include "point_normals.hpp"
#include "vexo_common/cp1251.hpp"

namespace vexo::cli {

// Both functions throw and never return, so callers use a pointer or path right after the check
// without an else branch. The flag alone separates them: true also points the user to the usage.
void Fail(std::string message) { throw Failure{std::move(message), false}; }
void FailUsage(std::string message) { throw Failure{std::move(message), true}; }

Catalogue LoadCatalogue(const Context& context) {
    const std::filesystem::path folder = context.options.plugins.value_or(context.plugin_folder);
    // The overload with an error code yields false for a folder that is missing or cannot be
    // examined, so such a case ends in the Failure below and not in a filesystem_error.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) Fail("plug-in folder not found: " + folder.string());
    std::vector<std::string> notes;
    Catalogue catalogue = Catalogue::Scan(folder, notes);
    // Printed before the check for an empty catalogue, so that when no library could be loaded the
    // reasons stand above the final failure.
    for (const auto& note : notes) context.err << "vexo: note: " << note << '\n';
    if (catalogue.entries().empty()) Fail("no plug-ins found in " + folder.string());
    return catalogue;
}

namespace {

// Builds the text for the failure in ImporterFor: name and English label of each import plug-in,
// separated by commas, or "none". Labels go through Cp1251ToUtf8 because the message is UTF-8.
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

PluginEntry& ImporterFor(Catalogue& catalogue, const std::filesystem::path& file) {
    PluginEntry* importer = catalogue.ImporterFor(file);
    if (importer == nullptr) {
        // A file named "boat" is reported as "files without an extension", one named "boat.abc" as
        // "".abc" files".
        const std::string ext = file.extension().string();
        Fail("no importer for " + (ext.empty() ? std::string("files without an extension") : "\"" + ext + "\" files") +
             " (importers: " + ImporterList(catalogue) + ")");
    }
    return *importer;
}

}  // namespace

PluginEntry& FindPlugin(Catalogue& catalogue, const std::string& name) {
    PluginEntry* entry = catalogue.Find(name);
    if (entry == nullptr) Fail("unknown plug-in \"" + name + "\" (plug-ins: " + PluginList(catalogue) + ")");
    return *entry;
}

void RequireModelFile(const std::filesystem::path& file) {
    // The error code is not looked at: a path that cannot be examined counts as not found.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) Fail("model file not found: " + file.string());
    if (!std::filesystem::is_regular_file(file, ec)) Fail("not a file: " + file.string());
}

std::filesystem::path SingleModel(const Context& context, const char* command) {
    if (context.options.positional.size() != 1) FailUsage(std::string(command) + " needs exactly one model file");
    return context.options.positional[0];
}

TextureSet LoadTextures(const Context& context, const PreparedModel& prepared, std::vector<std::string>& notes) {
    const std::optional<std::filesystem::path>& forced = context.options.texture;
    // A file forced by --texture is checked before loading, so a wrong path or suffix ends the
    // command. Textures the model asks for itself are left to TextureSet::Load, which reports
    // through `notes`.
    if (forced) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*forced, ec)) Fail("texture file not found: " + forced->string());
        if (!HasImageSuffix(*forced)) Fail("--texture reads BMP, PCX, PNG, JPEG and TGA files, not " + forced->string());
    }
    const std::filesystem::path& file = prepared.file;
    // A bare file name has an empty parent path, replaced by "." for the current folder.
    // "models/boat.abc" gives the folder "models" and the stem "boat"; "boat.abc" gives "." and
    // "boat".
    return TextureSet::Load(prepared.model(), file.has_parent_path() ? file.parent_path() : ".", file.stem().string(),
                            notes, forced);
}

std::vector<NormalRecord> PointNormalRecords(const host::Tables& model) {
    const std::vector<convert::Vec3> normals = convert::SmoothPointNormals(model);
    std::vector<NormalRecord> records;
    records.reserve(normals.size());
    for (std::size_t i = 0; i < normals.size(); ++i) {
        // The index serves twice: normal i belongs to point i, and the same number is stored as
        // the record's point.
        records.push_back(NormalRecord{static_cast<float>(normals[i].x), static_cast<float>(normals[i].y),
                                       static_cast<float>(normals[i].z), 0, 0, static_cast<std::int32_t>(i)});
    }
    return records;
}

PreparedModel PrepareModel(const Context& context, const std::filesystem::path& file) {
    // Checked before the catalogue is loaded, so a mistyped file name fails without loading
    // plug-ins. The other overload repeats the check for callers that enter there.
    RequireModelFile(file);
    return PrepareModel(context, LoadCatalogue(context), file, {}, context.options.tools);
}

void RequireImportedFaces(const PreparedModel& prepared) {
    // Both conditions are needed: an undamaged file without faces passes, and so does a damaged
    // one that still gave some faces.
    if (!prepared.damage.empty() && prepared.model().faces.empty()) {
        Fail(prepared.file.string() + ": " + prepared.damage + "; the import read no faces from it");
    }
}

// Resolves names and checks options first, then imports, takes the frame, selects, adds normals
// and runs the tools. Each failure is thrown, so a caller never receives a half-prepared model.
PreparedModel PrepareModel(const Context& context, Catalogue catalogue, const std::filesystem::path& file,
                           const std::string& importer_name, const std::vector<std::string>& tool_names) {
    const Options& o = context.options;
    RequireModelFile(file);
    // The catalogue moves into the result before any lookup; the plug-in pointers below are taken
    // from `prepared.catalogue`, as the parameter is empty of use from here on.
    PreparedModel prepared{std::move(catalogue), std::make_unique<Session>(context.err), file, {}};
    // A model in JSON is read by the host itself unless an importer is named.
    const bool json = importer_name.empty() && convert::IsModelJsonFile(file);
    PluginEntry* importer = json                   ? nullptr
                            : importer_name.empty() ? &ImporterFor(prepared.catalogue, file)
                                                    : &FindPlugin(prepared.catalogue, importer_name);
    // Resolved before the import, so a misspelt tool name fails before the model is read.
    std::vector<PluginEntry*> tools;
    for (const auto& name : tool_names) tools.push_back(&FindPlugin(prepared.catalogue, name));
    // The percentage is typed into the soft splitter's dialog; no other tool reads it.
    if (o.percent && std::none_of(tools.begin(), tools.end(),
                                  [](const PluginEntry* t) { return EqualIgnoringCase(t->name, kSoftSplitter); })) {
        FailUsage("--percent is the soft splitter's: add --tool SoftSplitter, or leave --percent out");
    }

    Session& session = *prepared.session;
    std::string error;
    // A JSON model is not diagnosed: its `damage` stays empty, and RequireImportedFaces therefore
    // lets it through even without faces.
    if (json) {
        // The reader's message names the file and what is wrong with it.
        if (!convert::LoadModelJsonFile(file, session.model(), error)) Fail(error);
    } else if (!session.Import(*importer, file, error)) {
        // What the header shows comes first; the importer's own words follow.
        const std::string fault = DiagnoseModelFile(file);
        Fail(file.string() + ": " + (fault.empty() ? error : fault + " (" + error + ")"));
    } else {
        prepared.damage = DiagnoseModelFile(file);
        if (!prepared.damage.empty() && !session.model().faces.empty()) {
            context.err << "vexo: note: " << file.string() << ": " << prepared.damage << "; the import kept what it read\n";
        }
    }
    // Tools have nothing to work on in a file that gave no faces.
    if (!tools.empty()) RequireImportedFaces(prepared);
    // Comes before the normals are computed, since those follow from the positions of the points
    // and must fit the chosen frame.
    if (o.frame && !session.SelectFrame(*o.frame, error)) Fail(error);
    if (o.select_all) session.SelectAll();
    // No importer delivers normals; without them the soft splitter has nothing to smooth
    // with, so the tools get per-point normals from the faces, as an editor would keep them.
    if (!tools.empty() && !o.no_normals && session.model().normals.empty()) {
        session.model().normals = PointNormalRecords(session.model());
    }
    // Tools run in the order they were named, each on the model the one before left; the first
    // failure ends the chain.
    for (PluginEntry* tool : tools) {
        if (!session.RunTool(*tool, o.percent, error)) Fail(error);
    }
    return prepared;
}

}  // namespace vexo::cli
