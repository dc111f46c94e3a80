// Text listings of a model's tables, for `vexo run --dump` and for reading in tests.
#pragma once

#include <ostream>

#include "vexo_host/model.hpp"

namespace vexo::cli {

// One line of counts: "points 8, faces 12, ...".
void PrintSummary(const host::Model& model, std::ostream& out);

// Every table, one record per line, texts converted to UTF-8:
//   points 3
//     0: 1 2 3 object 1 selected 0
//   faces 1
//     0: 0 1 2 flags 0x50c1 colour 0x9b9b9b
void PrintTables(const host::Model& model, std::ostream& out);

}  // namespace vexo::cli
