// The requests `vexo view` answers, apart from the HTTP library: every request must carry the
// session's token and come from the page's own origin; parameters are checked against their
// ranges before the model is touched. Safe to call from many threads: the model is used by
// one at a time, and a frame request that a newer one from the same page has overtaken
// while it waited is answered without drawing.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "document.hpp"

namespace vexo::view {

struct Request {
    std::string method;                         // "GET", "POST", ...
    std::string path;                           // without the query
    std::multimap<std::string, std::string> params;  // query parameters, decoded
    std::map<std::string, std::string> headers;      // names in lower case
};

struct Response {
    int status = 200;
    std::string type = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Limits of what a request may ask for.
inline constexpr int kMaxViewSide = 4096;
inline constexpr double kMinZoom = 0.05, kMaxZoom = 50.0;

class Handlers {
public:
    // `port` is the one the server listens on: the page's origin is http://127.0.0.1:port.
    Handlers(Document& document, std::string token, int port);

    Response Handle(const Request& request);

    const std::string& token() const noexcept { return token_; }

private:
    Response Frame(const Request& request);
    Response Pick(const Request& request);
    Response Select(const Request& request);
    Response Tool(const Request& request);
    Response Download(const Request& request);
    Response Page(const std::string& name, const std::string& type) const;

    Document& document_;
    std::mutex document_lock_;  // the model, the plug-ins and Vexo_Main: one thread at a time
    const std::string token_;
    const int port_;

    std::mutex frames_lock_;
    std::map<std::string, std::uint64_t> latest_frame_;  // per page: newest frame request seen
    std::string cached_key_;                             // the last frame sent, for repeats
    std::string cached_body_;
};

// A token of 128 random bits in hexadecimal.
std::string NewToken();

}  // namespace vexo::view
