// vexo convert MODEL -o OUT: the prepared model written in the format OUT's name chooses,
// with the textures the renderer would draw it with.
#include "convert.hpp"
#include "model_json.hpp"
#include "subcommands.hpp"
#include "textures.hpp"

namespace vexo::cli {

std::string WriteModel(const host::Model& model, const TextureSet& textures, const std::string& name,
                       const std::filesystem::path& out, convert::ConvertReport& report) {
    // One entry per texture name in table order, because the writers look a block up by the
    // texture number of a material.
    std::vector<char*> blocks;
    for (std::size_t i = 0; i < model.texture_names.size(); ++i) blocks.push_back(textures.Block(static_cast<std::int32_t>(i)));
    const std::vector<int> mappings = TextureMappings(model);
    const convert::ConvertInput input{model, mappings, blocks, name};
    return convert::Convert(input, out, report);
}

// The output name is checked before the model is prepared, so a wrong command line fails without
// the work of an import. FailUsage and Fail must not return: `*o.output` is read right after the
// test for it, and nothing else stops the write after an error.
int ConvertModel(const Context& context) {
    const Options& o = context.options;
    const std::filesystem::path file = SingleModel(context, "convert");
    if (!o.output) FailUsage("convert needs an output file: -o OUT (" + convert::WritableExtensions() + ")");
    const std::filesystem::path& out = *o.output;
    if (out == "-") Fail("convert writes files only: -o - cannot choose a format");
    if (!convert::CanWrite(out)) {
        Fail("cannot write \"" + out.extension().string() + "\" files: " + out.string() + " (formats: " +
             convert::WritableExtensions() + ")");
    }
    const PreparedModel prepared = PrepareModel(context, file);
    RequireImportedFaces(prepared);
    const host::Model& model = prepared.model();

    std::vector<std::string> notes;
    const TextureSet textures =
        TextureSet::Load(model, file.has_parent_path() ? file.parent_path() : ".", file.stem().string(), notes);
    // Printed before the conversion, so these notes appear even if writing fails; those in the
    // report follow only after success. Notes go to the error stream and keep the output stream to
    // the list of written files.
    for (const auto& note : notes) context.err << "vexo: note: " << note << '\n';
    convert::ConvertReport report;
    if (const std::string error = WriteModel(model, textures, convert::ModelName(file), out, report); !error.empty()) {
        Fail(error);
    }
    for (const auto& note : report.notes) context.err << "vexo: note: " << note << '\n';
    // A successful conversion has to report at least one written file, since front() needs one.
    // The first shares its line with the counts; further ones, such as an OBJ's materials and
    // images, get a line each below.
    context.out << "wrote " << report.written.front().string();
    // A JSON model holds the tables as they are, with no mesh built from them, so there are no
    // triangles or left-out faces to count.
    if (!convert::IsModelJsonFile(out)) {
        context.out << ": " << report.triangles << " triangles";
        if (report.skipped > 0) context.out << ", " << report.skipped << " faces left out (a corner that is no finite point)";
    }
    context.out << '\n';
    for (std::size_t i = 1; i < report.written.size(); ++i) context.out << "wrote " << report.written[i].string() << '\n';
    return 0;
}

}  // namespace vexo::cli
