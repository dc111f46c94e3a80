// Picking and projecting against the renderer's own picture: a square seen face-on with a
// smaller triangle in front of its middle.
#include <gtest/gtest.h>

#include <cmath>

#include "scene.hpp"

namespace vexo::cli {
namespace {

PointRecord At(float x, float y, float z) { return PointRecord{x, y, z, 0, 0, 0}; }

// Square (faces 0, 1) at z = 0, a triangle (face 2) nearer the camera, which at yaw 0 looks
// along +z from the -z side.
host::Tables Layers() {
    host::Tables t;
    t.points = {At(-1, -1, 0), At(1, -1, 0), At(1, 1, 0), At(-1, 1, 0),
                At(-0.3f, -0.3f, -0.5f), At(0.3f, -0.3f, -0.5f), At(0, 0.3f, -0.5f)};
    t.faces = {FaceRecord{{0, 1, 2}, 0, 0xFF}, FaceRecord{{0, 2, 3}, 0, 0xFF00}, FaceRecord{{4, 5, 6}, 0, 0xFF0000}};
    return t;
}

RenderSettings FaceOn() {
    RenderSettings s;
    s.width = 200;
    s.height = 200;
    s.yaw_degrees = 0;
    s.pitch_degrees = 0;
    return s;
}

TEST(ScenePick, FindsTheNearestFaceAndTheBackground) {
    const host::Tables model = Layers();
    const RenderSettings s = FaceOn();
    RenderStats stats;
    const Image image = Render(model, TextureSet{}, s, stats);
    ASSERT_EQ(image.depth.size(), 200u * 200u);
    EXPECT_EQ(PickFace(model, s, image, 100, 100), 2);  // the front triangle covers the middle
    const std::vector<ScreenXY> at = ProjectPoints(model, s);
    // Just inside the square's lower right and upper left corners: faces 0 and 1.
    EXPECT_EQ(PickFace(model, s, image, static_cast<int>(at[1].x) - 3, static_cast<int>(at[1].y) - 3), 0);
    EXPECT_EQ(PickFace(model, s, image, static_cast<int>(at[3].x) + 3, static_cast<int>(at[3].y) + 3), 1);
    EXPECT_EQ(PickFace(model, s, image, 1, 1), -1);     // background
    EXPECT_EQ(PickFace(model, s, image, -1, 5), -1);    // outside the picture
    EXPECT_EQ(PickFace(model, s, image, 200, 5), -1);
    RenderSettings other = s;
    other.width = 100;
    EXPECT_EQ(PickFace(model, other, image, 50, 50), -1);  // a picture of another size is not searched
}

TEST(ScenePick, ProjectionFollowsZoomAndLeavesUnusedPointsOut) {
    host::Tables model = Layers();
    model.points.push_back(At(5, 5, 5));  // no face uses it
    const RenderSettings s = FaceOn();
    const std::vector<ScreenXY> near = ProjectPoints(model, s);
    RenderSettings zoomed = s;
    zoomed.zoom = 2;
    const std::vector<ScreenXY> far = ProjectPoints(model, zoomed);
    ASSERT_EQ(near.size(), model.points.size());
    EXPECT_TRUE(std::isnan(near[7].x));
    // The square's corners sit symmetrically about the centre, twice as far out when zoomed.
    EXPECT_NEAR(near[0].x + near[2].x, 200.0, 1e-6);
    EXPECT_NEAR(far[2].x - 100.0, 2 * (near[2].x - 100.0), 1e-6);
    EXPECT_LT(near[2].y, near[1].y);  // y up in the model is up in the picture
}

}  // namespace
}  // namespace vexo::cli
