// The option table of the vexo command and the parser it drives.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "command.hpp"

namespace vexo::cli {

struct OptionSpec {
    const char* name;   // "--size"
    const char* alias;  // another spelling ("-o"), or null
    const char* value;  // what the value is called in the usage ("WxH"), null for a flag
    unsigned commands;  // the subcommands that take it (Command bits)
    const char* help;   // one line for the usage
    // Stores the option in `options`; a bad value is a failure saying what is accepted.
    void (*apply)(Options& options, const std::string& value);
};

std::span<const OptionSpec> OptionTable() noexcept;

// Parses the arguments after the subcommand's name for `command` (`command_name` as the
// user wrote it, for messages): "--name value", "--name=value", flags, and positional
// arguments in order; "--" ends the options.
Options ParseOptions(Command command, const std::string& command_name, const std::vector<std::string>& args);

// Whole numbers and angles as the options take them; a failure names the option.
int ParseWholeNumber(const std::string& option, const std::string& text, long long lowest, long long highest);
float ParseAngle(const std::string& option, const std::string& text);

}  // namespace vexo::cli
