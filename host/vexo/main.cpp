// The vexo program: the command line of the reference host.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli.hpp"

namespace {

// The folder of the running program.
std::filesystem::path ProgramFolder(const char* argv0) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty()) return self.parent_path();
    const std::filesystem::path given = std::filesystem::absolute(argv0 != nullptr ? argv0 : ".", ec);
    return ec ? std::filesystem::path(".") : given.parent_path();
}

// Where the plug-ins are: an installed program finds them in their own folder below the
// library folder (the build sets the relative path), a program in the build tree finds
// them next to itself.
std::filesystem::path PluginFolder(const std::filesystem::path& program_folder) {
#ifdef VEXO_INSTALLED_PLUGIN_FOLDER
    std::error_code ec;
    const std::filesystem::path installed = (program_folder / VEXO_INSTALLED_PLUGIN_FOLDER).lexically_normal();
    if (std::filesystem::is_directory(installed, ec)) return installed;
#endif
    return program_folder;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return vexo::cli::RunCommand(args, PluginFolder(ProgramFolder(argc > 0 ? argv[0] : nullptr)), std::cout, std::cerr);
}
