// The HTTP side of `vexo view`: a server on the loopback address only, answering through
// Handlers until Ctrl-C (SIGINT) or SIGTERM ends it.
#pragma once

#include <memory>
#include <ostream>

#include "handlers.hpp"

namespace vexo::view {

struct ServeOptions {
    int port = 0;        // 0: any free port
    bool open = false;   // start the desktop's browser on the URL
};

// cpp-httplib bound to 127.0.0.1, every request of every method handed to Handlers.
class HttpServer {
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds port `port` (0: any free one); false when it cannot.
    bool Bind(int port);
    int port() const noexcept { return port_; }
    // Answers requests through `handlers` until Stop(); false when listening fails.
    bool Run(Handlers& handlers);
    // From any thread.
    void Stop();

private:
    struct Library;
    std::unique_ptr<Library> library_;
    int port_ = 0;
};

// Serves until interrupted; prints the page's URL (with the token) on `out` once it listens.
// Returns 0 after a clean stop, 1 when the port cannot be bound.
int Serve(Document& document, const ServeOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vexo::view
