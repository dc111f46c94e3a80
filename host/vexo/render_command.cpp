// vexo render MODEL -o OUT.png: the prepared model drawn with Vexo_Main into a PNG file.
#include <cctype>

#include "subcommands.hpp"
#include "vexo_png/png_writer.hpp"

namespace vexo::cli {

namespace {

bool HasExtension(const std::string& path, const char* extension) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == extension;
}

}  // namespace

int RenderModel(const Context& context) {
    const Options& o = context.options;
    const std::filesystem::path file = SingleModel(context, "render");
    if (!o.output) FailUsage("render needs an output file: -o OUT.png");
    const std::string output = o.output->string();
    const bool to_stdout = output == "-";
    if (!to_stdout && !HasExtension(output, ".png")) {
        FailUsage("render writes PNG files only: " + output + " does not end in .png (\"-o -\" writes to standard output)");
    }
    const PreparedModel prepared = PrepareModel(context, file);
    const host::Model& model = prepared.model();
    if (model.faces.empty()) {
        Fail(file.string() + ": " + (prepared.damage.empty() ? std::string() : prepared.damage + "; ") +
             "the model has no faces to draw");
    }

    std::vector<std::string> notes;
    const TextureSet textures = LoadTextures(context, prepared, notes);
    for (const auto& note : notes) context.err << "vexo: note: " << note << '\n';
    RenderStats stats;
    const Image image = Render(model, textures, o.render, stats);
    if (stats.drawn == 0) Fail("none of the " + std::to_string(stats.faces) + " faces could be drawn");

    const std::string written =
        png::write_bgr24(output, image.width, image.height, reinterpret_cast<const unsigned char*>(image.bgr.data()),
                         image.stride, o.fast_png ? png::Compression::kFast : png::Compression::kSmall);
    if (!written.empty()) Fail("cannot write " + output + ": " + written);
    // With the picture on standard output, the summary goes with the messages.
    std::ostream& summary = to_stdout ? context.err : context.out;
    summary << "wrote " << (to_stdout ? std::string("standard output") : output) << " (" << image.width << 'x'
            << image.height << "): " << stats.drawn << " faces drawn, " << stats.textured << " textured";
    if (stats.skipped > 0) summary << ", " << stats.skipped << " skipped (corner outside the point table)";
    summary << '\n';
    return 0;
}

}  // namespace vexo::cli
