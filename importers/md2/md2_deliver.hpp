// ImportMD2's run: file -> model -> records -> the host's tables.
#pragma once

#include "md2_model.hpp"
#include "vexo_importers/texture_placeholders.hpp"

namespace vexo::plugin {
class HostLink;
}

namespace vexo::md2 {

// Flags and colour of every face the importer creates.
inline constexpr std::int32_t kFaceFlags = 0x3085;
inline constexpr std::int32_t kFaceColour = 0xC8C8C8;
inline constexpr const auto& kTextureName = importers::kMd2SkinName;
inline constexpr std::uint16_t kAnimationFixed = 100;
// Characters of an animation name that the record keeps.
inline constexpr std::size_t kAnimationNameLength = 15;

// Corner coordinate of a texture of `size` texels scaled to 256: trunc(c x float(256 / size)),
// the product in double. A size that is not positive gives 0.
std::int32_t ScaleTexCoord(std::int16_t c, std::int32_t size);
// The same in two steps, the scale computed once per import: float(256 / size), 0 for a
// size that is not positive; then trunc(c x scale) in double.
float TexCoordScale(std::int32_t size);
std::int32_t ScaleTexCoord(std::int16_t c, float scale);

// One import of the file at `path` (null counts as a file that cannot be opened).
// A file that cannot be opened or holds no valid model shows "Error loading *.mod file"
// (caption "Plugin", error icon, owned by the host window) and returns 0 with nothing sent.
// Otherwise sends 1228, 1226, 1248, 1244, 1240 and returns 1; a refused send throws
// (the frame shows its failure message). The animation blocks belong to the host once
// 1248 is accepted; until then, and when it is refused, they are freed here.
int Import(plugin::HostLink& host, const char* path);

}  // namespace vexo::md2
