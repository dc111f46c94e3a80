// Texture names an importer delivers when the file names no image of its own. A host that
// looks for texture files knows them as placeholders rather than file names.
#pragma once

namespace vexo::importers {

inline constexpr char kMd2SkinName[] = "texture";          // every MD2 skin
inline constexpr char kNoMapFileName[] = "unknown file name";  // a 3DS material without a map file

}  // namespace vexo::importers
