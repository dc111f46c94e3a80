// Public interface of the Vexo_Main raster library.
//
// The caller owns every buffer, table and vertex array; drawing allocates nothing,
// clips silently and reports no errors. Loaders and image operations return new blocks
// (null on failure) that belong to the caller. Call from one thread at a time.
#pragma once

#include "vexo/api.h"
#include "vexo/colour.h"
#include "vexo/triangles.h"
#include "vexo/lines.h"
#include "vexo/textures.h"
#include "vexo/images.h"
