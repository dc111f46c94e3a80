// The HTTP side of `vexo view`: a server on the loopback address only, answering through
// Handlers until Ctrl-C (SIGINT) or SIGTERM ends it.
#pragma once

#include <ostream>

#include "handlers.hpp"

namespace vexo::view {

struct ServeOptions {
    int port = 0;        // 0: any free port
    bool open = false;   // start the desktop's browser on the URL
};

// Serves until interrupted; prints the page's URL (with the token) on `out` once it listens.
// Returns 0 after a clean stop, 1 when the port cannot be bound.
int Serve(Document& document, const ServeOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vexo::view
