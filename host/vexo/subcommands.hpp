// Entry points of the vexo command's own subcommands (rows of the table in cli.cpp). Each
// returns the exit status or ends with a Failure.
#pragma once

#include <nlohmann/json.hpp>

#include "command.hpp"

namespace vexo::convert {
struct ConvertReport;
}

namespace vexo::cli {

int ListPlugins(const Context& context);     // vexo plugins
int DescribeModel(const Context& context);   // vexo info MODEL
int RenderModel(const Context& context);     // vexo render MODEL -o OUT.png
int RunPlugin(const Context& context);       // vexo run PLUGIN [--in MODEL]
int PickAt(const Context& context);          // vexo pick MODEL X Y
int ConvertModel(const Context& context);    // vexo convert MODEL -o OUT
int ViewModel(const Context& context);       // vexo view MODEL (host/vexo/view)

// What `vexo info --json` prints: the table sizes, objects, textures (with the file each
// resolves to), animations and bounds of the prepared model.
nlohmann::ordered_json Describe(const PreparedModel& prepared);

// Writes `model` drawn with `textures` to `out` in the format its name chooses (`name` is the
// model's, for the file's contents), as vexo convert does. Empty, or what went wrong.
std::string WriteModel(const host::Model& model, const TextureSet& textures, const std::string& name,
                       const std::filesystem::path& out, convert::ConvertReport& report);

}  // namespace vexo::cli
