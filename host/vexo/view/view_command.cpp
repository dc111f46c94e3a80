// vexo view MODEL: the prepared model served to the browser.
#include "document.hpp"
#include "server.hpp"
#include "subcommands.hpp"

namespace vexo::cli {

int ViewModel(const Context& context) {
    const std::filesystem::path file = SingleModel(context, "view");
    view::Document document(PrepareModel(context, file));
    view::ServeOptions serve;
    serve.port = context.options.port;
    serve.open = context.options.open;
    return view::Serve(document, serve, context.out, context.err);
}

}  // namespace vexo::cli
