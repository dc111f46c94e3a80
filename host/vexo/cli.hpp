// The vexo command: lists the plug-ins, imports a model through them, runs tools on it and
// draws it with Vexo_Main into a PNG file.
//
//   vexo info [--plugins DIR]
//   vexo render MODEL -o OUT.png [--size WxH] [--yaw DEG] [--pitch DEG] [--tool NAME]...
//               [--percent N] [--select-all] [--frame N] [--background RRGGBB] [--plugins DIR]
//   vexo run PLUGIN [--in MODEL] [--dump] [--select-all] [--percent N] [--frame N] [--plugins DIR]
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace vexo::cli {

// Runs the command line `args` (without the program name). Plug-ins are looked for in
// `program_folder` unless --plugins names another folder. Results go to `out`, every
// failure and every plug-in message box to `err`. Returns the exit code: 0 on success,
// 1 on any failure.
int RunCommand(const std::vector<std::string>& args, const std::filesystem::path& program_folder,
               std::ostream& out, std::ostream& err);

// The usage text.
void PrintUsage(std::ostream& out);

}  // namespace vexo::cli
