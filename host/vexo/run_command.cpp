// vexo run PLUGIN --in MODEL: one plug-in (an importer on MODEL, or a tool on the model
// imported from it), then the table sizes or every table.
#include "dump.hpp"
#include "subcommands.hpp"

namespace vexo::cli {

int RunPlugin(const Context& context) {
    const Options& o = context.options;
    if (o.positional.size() != 1) FailUsage("run needs exactly one plug-in name");
    Catalogue catalogue = LoadCatalogue(context);
    const PluginEntry& plugin = FindPlugin(catalogue, o.positional[0]);
    const std::string name = plugin.name;
    const int type = plugin.type;
    if (type != PLUGIN_TYPE_IMPORT && type != PLUGIN_TYPE_TOOL) {
        Fail(name + " is a plug-in of unknown kind " + std::to_string(type));
    }
    if (!o.input) {
        Fail("run " + name + (type == PLUGIN_TYPE_IMPORT ? " needs the file to import: --in FILE"
                                                         : " needs a model to work on: --in MODEL"));
    }
    const PreparedModel prepared = type == PLUGIN_TYPE_IMPORT
                                       ? PrepareModel(context, std::move(catalogue), *o.input, name, {})
                                       : PrepareModel(context, std::move(catalogue), *o.input, {}, {name});
    RequireImportedFaces(prepared);
    if (o.dump) PrintTables(prepared.model(), context.out);
    else PrintSummary(prepared.model(), context.out);
    return 0;
}

}  // namespace vexo::cli
