// cpp-httplib on 127.0.0.1; signals are taken by one thread with sigwait so that stopping
// the server happens outside a signal handler.
#include "server.hpp"

#include <csignal>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <thread>

#include <httplib.h>

extern char** environ;

namespace vexo::view {

namespace {

constexpr std::size_t kMaxBody = 64 * 1024;  // requests carry their parameters in the URL
constexpr int kWorkers = 64;                 // every kept-alive connection holds one while open

Request Convert(const httplib::Request& from) {
    Request to;
    to.method = from.method;
    to.path = from.path;
    to.params = from.params;
    for (const auto& [name, value] : from.headers) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        to.headers.emplace(std::move(lower), value);
    }
    return to;
}

void OpenBrowser(const std::string& url, std::ostream& err) {
    pid_t child = 0;
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        err << "vexo view: cannot start a browser (xdg-open); open the address above\n";
        return;
    }
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
}

}  // namespace

struct HttpServer::Library {
    httplib::Server server;
};

HttpServer::HttpServer() : library_(std::make_unique<Library>()) {
    httplib::Server& server = library_->server;
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    server.set_payload_max_length(kMaxBody);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_timeout(2);
    server.set_keep_alive_max_count(1000);
    server.set_tcp_nodelay(true);  // a frame's headers and body go out at once, not after a delayed ACK
}

HttpServer::~HttpServer() = default;

bool HttpServer::Bind(int port) {
    httplib::Server& server = library_->server;
    port_ = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    return port_ > 0;
}

bool HttpServer::Run(Handlers& handlers) {
    const auto answer = [&handlers](const httplib::Request& req, httplib::Response& res) {
        const Response r = handlers.Handle(Convert(req));
        res.status = r.status;
        for (const auto& [name, value] : r.headers) res.set_header(name, value);
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        if (!r.type.empty()) res.set_content(r.body, r.type.c_str());
    };
    // Every method reaches the handlers, which refuse what they do not serve.
    httplib::Server& server = library_->server;
    server.Get(".*", answer).Post(".*", answer).Put(".*", answer).Delete(".*", answer).Options(".*", answer);
    server.Patch(".*", answer);
    return server.listen_after_bind();
}

void HttpServer::Stop() { library_->server.stop(); }

int Serve(Document& document, const ServeOptions& options, std::ostream& out, std::ostream& err) {
    // Every thread started from here on inherits the blocked signals; only the waiter takes them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);  // a page that goes away mid-frame is a failed write, not an exit

    HttpServer server;
    if (!server.Bind(options.port)) {
        err << "vexo: cannot listen on 127.0.0.1" << (options.port != 0 ? ":" + std::to_string(options.port) : "")
            << " (is the port in use?)\n";
        return 1;
    }
    Handlers handlers(document, NewToken(), server.port());
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/?t=" + handlers.token();
    out << "vexo view: " << document.file().filename().string() << " at " << url << "\n(Ctrl-C ends it)"
        << std::endl;
    if (options.open) OpenBrowser(url, err);

    std::thread waiter([&server, &stop_signals] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        server.Stop();
    });
    const bool listened = server.Run(handlers);
    if (!listened) kill(getpid(), SIGTERM);  // wakes the waiter when the server stopped by itself
    waiter.join();
    pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
    out << "vexo view: stopped" << std::endl;
    return listened ? 0 : 1;
}

}  // namespace vexo::view
