// The nine triangle functions as the tests call them: the core compiled into the test (its
// span level can be forced) and the exports of Vexo_Main.
#pragma once

#include "Vexo_Main.h"
#include "triangle_scenes.hpp"
#include "triangles/draw.hpp"

namespace vexo::test {

inline const TriangleSet kCoreSet{
    {raster::tri::flat<raster::tri::Flat16, raster::tri::AllRows>, raster::tri::flat<raster::tri::Flat24, raster::tri::AllRows>,
     raster::tri::flat<raster::tri::Flat16, raster::tri::GlassRows>, raster::tri::flat<raster::tri::Flat24, raster::tri::GlassRows>},
    {raster::tri::textured<raster::tri::Textured16, raster::tri::AllRows>,
     raster::tri::textured<raster::tri::Textured24, raster::tri::AllRows>,
     raster::tri::textured<raster::tri::Textured16, raster::tri::GlassRows>,
     raster::tri::textured<raster::tri::Textured24, raster::tri::GlassRows>},
    raster::tri::test_triangle};

inline const TriangleSet kExportedSet{
    {DrawGouroTriangle, DrawGouroTriangle24, DrawGouroGlassTriangle, DrawGouroGlassTriangle24},
    {DrawTexturedGouroTriangle, DrawTexturedGouroTriangle24, DrawTexturedGouroGlassTriangle,
     DrawTexturedGouroGlassTriangle24},
    TestTriangle};

}  // namespace vexo::test
