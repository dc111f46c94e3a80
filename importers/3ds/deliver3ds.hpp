// From a parsed 3D Studio model to the exchange records the host receives.
#pragma once

#include <cstdint>

#include "model3ds.hpp"
#include "vexo_plugin/host_link.hpp"
#include "vexo_plugin/record_array.hpp"

namespace vexo::import3ds {

inline constexpr std::int32_t kFaceFlags = 0x50C1;          // a face painted in its colour
inline constexpr std::int32_t kTexturedFaceFlags = 0x30C1;  // a face with a texture face record
inline constexpr std::int32_t kFaceColour = 0x9B9B9B;

// The five tables of one import, created in the order the importer has always used.
struct Tables {
    plugin::RecordArray points{plugin::kKindPoints};
    plugin::RecordArray faces{plugin::kKindFaces};
    plugin::RecordArray objects{plugin::kKindObjects};
    plugin::RecordArray texture_names{plugin::kKindTextureNames};
    plugin::RecordArray texture_faces{plugin::kKindTextureFaces};
};

// Appends every record of the model. Each mesh's object record is named "<object> <n>"
// with n the counter's value, which then goes up by one. Throws std::bad_alloc when an
// array cannot hold its records.
void BuildRecords(const Model& model, std::int32_t& object_counter, Tables& tables);

// One whole import of the file at `path` (Run of the plug-in): 1 when every message was
// accepted; 0 after the box "error loading 3ds file" (nothing sent). A refused request
// throws plugin::RequestRefused, which the frame turns into its failure box.
int Import(plugin::HostLink& host, const char* path, std::int32_t& object_counter);

}  // namespace vexo::import3ds
