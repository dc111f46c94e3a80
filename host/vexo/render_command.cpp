// vexo render MODEL -o OUT.png: the prepared model drawn with Vexo_Main into a PNG file.
#include "subcommands.hpp"
#include "vexo_png/png_writer.hpp"

namespace vexo::cli {

int RenderModel(const Context& context) {
    const Options& o = context.options;
    const std::filesystem::path file = SingleModel(context, "render");
    if (!o.output) FailUsage("render needs an output file: -o OUT.png");
    const PreparedModel prepared = PrepareModel(context, file);
    const host::Model& model = prepared.model();
    if (model.faces.empty()) Fail("the model in " + file.string() + " has no faces to draw");

    std::vector<std::string> notes;
    const TextureSet textures =
        TextureSet::Load(model, file.has_parent_path() ? file.parent_path() : ".", file.stem().string(), notes);
    for (const auto& note : notes) context.err << "vexo: note: " << note << '\n';
    RenderStats stats;
    const Image image = Render(model, textures, o.render, stats);
    if (stats.drawn == 0) Fail("none of the " + std::to_string(stats.faces) + " faces could be drawn");

    const std::string written = png::write_bgr24(o.output->string(), image.width, image.height,
                                                 reinterpret_cast<const unsigned char*>(image.bgr.data()), image.stride);
    if (!written.empty()) Fail("cannot write " + o.output->string() + ": " + written);
    context.out << "wrote " << o.output->string() << " (" << image.width << 'x' << image.height << "): " << stats.drawn
                << " faces drawn, " << stats.textured << " textured";
    if (stats.skipped > 0) context.out << ", " << stats.skipped << " skipped (corner outside the point table)";
    context.out << '\n';
    return 0;
}

}  // namespace vexo::cli
