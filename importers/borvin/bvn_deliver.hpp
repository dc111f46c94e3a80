// ImportBorvin's run: file -> model -> records -> the host's tables.
#pragma once

#include "bvn_model.hpp"

namespace vexo::plugin {
class HostLink;
}

namespace vexo::bvn {

// One import of the file at `path` (null counts as a file that cannot be opened).
// A file that cannot be opened or holds no valid model shows "error loading *.bvn file"
// (caption "3ds Import", error icon, no owner) and returns 0 with nothing sent.
// Otherwise sends 1228, 1226, 1244, 1240, releases its arrays, sends 1224 with 113 and
// returns 1; a refused send throws (the frame shows its failure message).
int Import(plugin::HostLink& host, const char* path);

}  // namespace vexo::bvn
