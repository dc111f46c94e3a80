// vexo pick MODEL X Y: the face and the point visible at pixel (X, Y) of the picture render
// would draw with the same options, found with TestTriangle against its depth buffer.

#include "options.hpp"
#include "subcommands.hpp"

namespace vexo::cli {

int PickAt(const Context& context) {
    const Options& o = context.options;
    if (o.positional.size() != 3) FailUsage("pick needs a model file and a pixel: pick MODEL X Y");
    const int x = ParseWholeNumber("pick X", o.positional[1], 0, o.render.width - 1);
    const int y = ParseWholeNumber("pick Y", o.positional[2], 0, o.render.height - 1);
    const PreparedModel prepared = PrepareModel(context, o.positional[0]);
    RequireImportedFaces(prepared);
    const host::Model& model = prepared.model();

    // Depths alone decide what is visible: the picture is drawn without its textures.
    RenderStats stats;
    const Image image = Render(model, TextureSet(), o.render, stats);
    const int face = PickFace(model, o.render, image, x, y);
    if (face < 0) {
        context.out << "background at " << x << ' ' << y << '\n';
        return 0;
    }
    // Of the face's corners, the one drawn nearest the pixel.
    const std::vector<ScreenXY> at = ProjectPoints(model, o.render);
    const FaceRecord& f = model.faces[static_cast<std::size_t>(face)];
    const std::int32_t point = NearestCorner(model, at, face, x, y);
    const PointRecord& p = model.points[static_cast<std::size_t>(point)];
    context.out << "face " << face << " (points " << f.point[0] << ' ' << f.point[1] << ' ' << f.point[2] << ")\n"
                << "point " << point << " (" << p.x << ' ' << p.y << ' ' << p.z << ")\n";
    return 0;
}

}  // namespace vexo::cli
