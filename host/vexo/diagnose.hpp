// What is wrong with a model file that an importer could not read, told from its first
// bytes and its size, for the one line the command fails with.
#pragma once

#include <filesystem>
#include <string>

namespace vexo::cli {

// "empty file", "not a 3DS file ...", "truncated: ..." for a file whose size or header
// shows the fault (3DS and MD2 headers are known by the file's suffix); empty when the
// first bytes show nothing wrong, so the importer's own message is all there is.
std::string DiagnoseModelFile(const std::filesystem::path& file);

}  // namespace vexo::cli
