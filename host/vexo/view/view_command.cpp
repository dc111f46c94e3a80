// vexo view MODEL: the prepared model served to the browser.
#include "document.hpp"
#include "server.hpp"
#include "subcommands.hpp"

namespace vexo::cli {

int ViewModel(const Context& context) {
    const std::filesystem::path file = SingleModel(context, "view");
    PreparedModel prepared = PrepareModel(context, file);
    if (prepared.model().faces.empty()) Fail("the model in " + file.string() + " has no faces to show");
    std::vector<std::string> notes;
    LoadTextures(context, prepared, notes);  // checks --texture, and says what is missing once
    for (const auto& note : notes) context.err << "vexo: note: " << note << '\n';
    view::Document document(std::move(prepared), context.options.texture);
    view::ServeOptions serve;
    serve.port = context.options.port;
    serve.open = context.options.open;
    return view::Serve(document, serve, context.out, context.err);
}

}  // namespace vexo::cli
