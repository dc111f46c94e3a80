// Import3DS's run: file -> model (3ds_parse.cpp) -> records -> the host's tables.
#pragma once

#include <cstdint>

#include "3ds_model.hpp"
#include "vexo_plugin/host_link.hpp"

namespace vexo::import3ds {

inline constexpr std::int32_t kFaceFlags = 0x50C1;          // a face painted in its colour
inline constexpr std::int32_t kTexturedFaceFlags = 0x30C1;  // a face with a texture face record
inline constexpr std::int32_t kFaceColour = 0x9B9B9B;

// One whole import of the file at `path` (Run of the plug-in; null counts as a file that
// cannot be opened). A file that cannot be read or holds no valid model shows "error
// loading 3ds file" (caption "3ds Import", error icon, no owner) and returns 0 with
// nothing sent. Otherwise sends 1228, 1226, 1244, 1246, 1240, releases its arrays, sends
// 1224 with 113 and returns 1; a refused send throws plugin::RequestRefused (the frame
// shows its failure message). Each mesh's object record is named "<object> <n>" with n
// the counter's value, which then goes up by one.
int Import(plugin::HostLink& host, const char* path, std::int32_t& object_counter);

}  // namespace vexo::import3ds
