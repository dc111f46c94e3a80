// The vexo command: lists the plug-ins, imports a model through them, runs tools on it,
// describes it and draws it with Vexo_Main into PNG files. `vexo help` lists the
// subcommands, `vexo COMMAND --help` the options of one.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace vexo::cli {

// Runs the command line `args` (without the program name). Plug-ins are looked for in
// `plugin_folder` unless --plugins names another folder. Results go to `out`, every
// failure and every plug-in message box to `err`. Returns the exit code: 0 on success,
// 1 on any failure.
int RunCommand(const std::vector<std::string>& args, const std::filesystem::path& plugin_folder,
               std::ostream& out, std::ostream& err);

// The usage: every subcommand with its summary, or with `command` (a subcommand's name)
// that subcommand with all its options. False for an unknown name.
bool PrintUsage(std::ostream& out, const std::string& command = {});

}  // namespace vexo::cli
