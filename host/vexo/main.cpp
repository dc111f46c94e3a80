// The vexo program: the command line of the reference host.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli.hpp"

namespace {

// The folder of the running program, where the build puts the plug-ins as well.
std::filesystem::path ProgramFolder(const char* argv0) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty()) return self.parent_path();
    const std::filesystem::path given = std::filesystem::absolute(argv0 != nullptr ? argv0 : ".", ec);
    return ec ? std::filesystem::path(".") : given.parent_path();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return vexo::cli::RunCommand(args, ProgramFolder(argc > 0 ? argv[0] : nullptr), std::cout, std::cerr);
}
