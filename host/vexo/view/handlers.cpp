// Routing, the token and origin checks, parameter ranges, frame coalescing.
#include "handlers.hpp"

#include <chrono>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "embedded.hpp"
#include "encode.hpp"

namespace vexo::view {

namespace {

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// A request that cannot be answered as asked: its status and the reason.
struct Refusal {
    int status;
    std::string message;
};

// Throws through whatever called it, so locks held by a std::lock_guard are released on the way,
// and Handle turns the exception into an error response. Call it only from code that runs under
// Handle's try block.
[[noreturn]] void Refuse(int status, std::string message) { throw Refusal{status, std::move(message)}; }

// The replace handler writes U+FFFD for bytes that are not valid UTF-8. The default handler would
// throw an exception that Handle does not catch.
Response Json(const json& value, int status = 200) {
    Response r;
    r.status = status;
    r.body = value.dump(-1, ' ', false, json::error_handler_t::replace);
    return r;
}

Response Error(int status, const std::string& message) { return Json(json{{"error", message}}, status); }

// Looks at every byte even after a mismatch, so the time taken does not tell how much of the start
// matched. Only a difference in length ends it early.
bool SameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Typed access to a request's parameters: a missing one gives the fallback, a malformed or
// out-of-range one is refused with status 400. It keeps a reference, so the request must outlive
// it, and so must the pointers Get returns.
class Params {
public:
    explicit Params(const Request& r) : r_(r) {}

    const std::string* Get(const std::string& name) const {
        const auto range = r_.params.equal_range(name);
        if (range.first == range.second) return nullptr;
        // The parameters can hold a name more than once; refusing a repeat avoids having to choose
        // which value counts.
        if (std::next(range.first) != range.second) Refuse(400, "parameter \"" + name + "\" is given twice");
        return &range.first->second;
    }

    // The fallback is returned without a range check, so a caller can pass one outside the range
    // to recognise a missing parameter, as Pick does with -1.
    long long Whole(const std::string& name, long long lowest, long long highest, long long fallback) const {
        const std::string* text = Get(name);
        if (text == nullptr) return fallback;
        long long value = 0;
        const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
        // The whole text must be consumed: "12px" stops at "p" and is refused, as are an empty
        // value and a number too large for long long, which from_chars reports through ec.
        if (text->empty() || ec != std::errc() || end != text->data() + text->size() || value < lowest ||
            value > highest) {
            Refuse(400, "parameter \"" + name + "\" must be a whole number from " + std::to_string(lowest) + " to " +
                            std::to_string(highest));
        }
        return value;
    }

    double Real(const std::string& name, double lowest, double highest, double fallback) const {
        const std::string* text = Get(name);
        if (text == nullptr) return fallback;
        char* end = nullptr;
        const double value = std::strtod(text->c_str(), &end);
        // strtod accepts "inf" and "nan". NaN would pass both range comparisons, since each is
        // false for it, so isfinite has to reject it.
        if (text->empty() || end != text->c_str() + text->size() || !std::isfinite(value) || value < lowest ||
            value > highest) {
            Refuse(400, "parameter \"" + name + "\" must be a number from " + Number(lowest) + " to " + Number(highest));
        }
        return value;
    }

    // Takes only 0 or 1, and a missing flag is off; "wire=true" is refused rather than read as
    // off.
    bool Flag(const std::string& name) const { return Whole(name, 0, 1, 0) == 1; }

    // The limit counts bytes, and a longer text is refused, not cut.
    std::string Word(const std::string& name, std::size_t longest, const std::string& fallback) const {
        const std::string* text = Get(name);
        if (text == nullptr) return fallback;
        if (text->size() > longest) Refuse(400, "parameter \"" + name + "\" is too long");
        return *text;
    }

private:
    // Shortens a limit for the error text: 0.250000 becomes 0.25, and 36000.000000 becomes
    // "36000." and then 36000. The point stops the erasing, so zeros of the whole part stay.
    static std::string Number(double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    }
    const Request& r_;
};

// The fallbacks are the defaults of ViewParams, so a request names only what differs from them.
// Whether the animation frame exists is not known here; Document reports that when the view is
// used.
ViewParams ReadView(const Params& p) {
    ViewParams v;
    v.width = static_cast<int>(p.Whole("w", 1, kMaxViewSide, v.width));
    v.height = static_cast<int>(p.Whole("h", 1, kMaxViewSide, v.height));
    v.yaw = static_cast<float>(p.Real("yaw", -36000, 36000, v.yaw));
    v.pitch = static_cast<float>(p.Real("pitch", -89, 89, v.pitch));
    v.zoom = static_cast<float>(p.Real("zoom", kMinZoom, kMaxZoom, v.zoom));
    v.frame = static_cast<int>(p.Whole("frame", -1, 1 << 24, v.frame));
    v.wire = p.Flag("wire");
    v.selected_edges = p.Flag("edges");
    v.glass = p.Flag("glass");
    v.steady = p.Flag("steady");
    const long long format = p.Whole("fmt", 24, 565, 24);
    // The range check above lets numbers such as 100 through, so the three accepted values are
    // checked one by one.
    if (format != 24 && format != 555 && format != 565) Refuse(400, "parameter \"fmt\" must be 24, 555 or 565");
    v.format = format == 555 ? cli::PixelFormat::k555 : format == 565 ? cli::PixelFormat::k565 : cli::PixelFormat::k24;
    return v;
}

// Must name every field of ViewParams: one left out would let Frame answer with a cached picture
// of a different view. The default view starts "640x480/30.000000/20.000000/1.000000/-1/0000/",
// followed by the format's number.
std::string ViewKey(const ViewParams& v) {
    return std::to_string(v.width) + "x" + std::to_string(v.height) + "/" + std::to_string(v.yaw) + "/" +
           std::to_string(v.pitch) + "/" + std::to_string(v.zoom) + "/" + std::to_string(v.frame) + "/" +
           std::to_string(v.wire) + std::to_string(v.selected_edges) + std::to_string(v.glass) + std::to_string(v.steady) + "/" +
           std::to_string(static_cast<int>(v.format));
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string Fixed(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

}  // namespace

// Eight rounds of 16 bits give 32 hexadecimal digits, highest four bits first: 0x1A2F adds "1a2f".
std::string NewToken() {
    std::random_device device;
    std::string token;
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        const unsigned bits = device() & 0xFFFFu;
        for (int shift = 12; shift >= 0; shift -= 4) token.push_back(kHex[(bits >> shift) & 0xF]);
    }
    return token;
}

Handlers::Handlers(Document& document, std::string token, int port)
    : document_(document), token_(std::move(token)), port_(port) {}

// Checks come first, then the route, then the method, so an unknown path gives 404 whatever its
// method. A Refusal thrown by a handler below becomes its status and message here.
Response Handlers::Handle(const Request& request) {
    try {
        // Only the page this server handed out may talk to it: the token of its URL, a Host
        // that is this loopback address (a page of another site reached through a name that
        // resolves here sends its own), and no foreign Origin.
        const auto tokens = request.params.equal_range("t");
        // Exactly one token must be present; a second "t" is refused even when one of the two is
        // right.
        if (tokens.first == tokens.second || std::next(tokens.first) != tokens.second ||
            !SameSecret(tokens.first->second, token_)) {
            return Error(403, "forbidden: the address lacks the token");
        }
        const std::string port = std::to_string(port_);
        // A missing header reads as empty. That fails the Host check below but passes the Origin
        // and Sec-Fetch-Site checks, which reject only what a header actually says.
        const auto header = [&](const char* name) {
            const auto it = request.headers.find(name);
            return it == request.headers.end() ? std::string() : it->second;
        };
        const std::string host = header("host");
        if (host != "127.0.0.1:" + port && host != "localhost:" + port) return Error(403, "forbidden: foreign host");
        const std::string origin = header("origin");
        if (!origin.empty() && origin != "http://127.0.0.1:" + port && origin != "http://localhost:" + port) {
            return Error(403, "forbidden: request from another origin");
        }
        if (header("sec-fetch-site") == "cross-site") return Error(403, "forbidden: cross-site request");

        const Params params(request);
        const std::string& path = request.path;
        const bool get = request.method == "GET" || request.method == "HEAD";
        const bool post = request.method == "POST";
        struct Route {
            const char* path;
            bool changes;  // POST only; everything else GET only
        };
        // A path listed here without a branch of its own below ends at the last return and answers
        // with the document's info, as /api/info does. A new route needs both.
        static constexpr Route kRoutes[] = {{"/", false},           {"/app.js", false},      {"/style.css", false},
                                            {"/api/info", false},   {"/api/frame", false},   {"/api/pick", false},
                                            {"/api/select", true},  {"/api/tool", true},     {"/api/undo", true},
                                            {"/api/redo", true},     {"/api/export", true},
                                            {"/api/download", false}};
        const Route* route = nullptr;
        for (const Route& r : kRoutes) {
            if (path == r.path) route = &r;
        }
        if (route == nullptr) return Error(404, "not found: " + path.substr(0, 200));
        // Keeps changes off GET: a GET of /api/undo gets 405, and so does a POST to /api/frame.
        if (route->changes ? !post : !get) return Error(405, "method " + request.method.substr(0, 16) + " not allowed here");

        if (path == "/") return Page("index.html", "text/html; charset=utf-8");
        if (path == "/app.js") return Page("app.js", "text/javascript; charset=utf-8");
        if (path == "/style.css") return Page("style.css", "text/css; charset=utf-8");
        if (path == "/api/frame") return Frame(request);
        if (path == "/api/pick") return Pick(request);
        if (path == "/api/select") return Select(request);
        if (path == "/api/tool") return Tool(request);
        if (path == "/api/download") return Download(request);
        // Taken only after the branches above, because Frame, Pick, Select, Tool and Download lock
        // this mutex themselves, and a std::mutex must not be locked twice by one thread.
        std::lock_guard<std::mutex> hold(document_lock_);
        // Undo runs only when the path matches, as && stops at the first false. After a successful
        // undo or redo, control reaches the last return, so the page gets the new state at once.
        if (path == "/api/undo" && !document_.Undo()) return Error(409, "nothing to undo");
        if (path == "/api/redo" && !document_.Redo()) return Error(409, "nothing to redo");
        if (path == "/api/export") {
            const json out = document_.Export(params.Word("format", 16, ""));
            return Json(out, out.contains("error") ? 400 : 200);
        }
        return Json(document_.Info());
    } catch (const Refusal& r) {
        return Error(r.status, r.message);
    } catch (const std::bad_alloc&) {
        return Error(503, "out of memory");
    }
}

Response Handlers::Page(const std::string& name, const std::string& type) const {
    const std::string_view* file = FindEmbedded(name);
    if (file == nullptr) return Error(404, "not found: " + name);
    Response r;
    r.type = type;
    r.body = std::string(*file);
    // The page sends the token with every request it makes.
    for (std::size_t at = r.body.find("__VEXO_TOKEN__"); at != std::string::npos; at = r.body.find("__VEXO_TOKEN__", at)) {
        r.body.replace(at, 14, token_);
    }
    return r;
}

// Draws one view, or answers without drawing when a newer request from the same client is waiting
// or the last encoded picture still fits. Where both locks are held, document_lock_ is taken
// first; keep that order, since the reverse anywhere could deadlock.
Response Handlers::Frame(const Request& request) {
    const Params p(request);
    const ViewParams view = ReadView(p);
    const std::string encoding = p.Word("enc", 8, "jpeg");
    if (encoding != "jpeg" && encoding != "bmp") Refuse(400, "parameter \"enc\" must be jpeg or bmp");
    const int quality = static_cast<int>(p.Whole("q", 1, 100, 85));
    const std::string client = p.Word("client", 64, "");
    const auto sequence = static_cast<std::uint64_t>(p.Whole("seq", 0, 1LL << 52, 0));
    if (!client.empty()) {
        // The number is recorded before waiting for the document, so requests already queued can
        // see it. If 5, 6 and 7 arrive while 4 is being drawn, 5 and 6 find 7 recorded and answer
        // 204.
        std::lock_guard<std::mutex> hold(frames_lock_);
        // Clearing costs little: a forgotten client reads as 0, so its waiting request is drawn
        // instead of skipped.
        if (latest_frame_.size() > 4096) latest_frame_.clear();  // bounded: pages come and go
        std::uint64_t& latest = latest_frame_[client];
        latest = std::max(latest, sequence);
    }

    // Started before the lock is taken, so the "draw" time reported below includes the wait for
    // other requests.
    const Clock::time_point start = Clock::now();
    cli::Image image;
    std::string key;
    {
        std::lock_guard<std::mutex> hold(document_lock_);
        if (!client.empty()) {
            std::lock_guard<std::mutex> frames(frames_lock_);
            if (latest_frame_[client] > sequence) {
                Response r;
                r.status = 204;  // overtaken by a newer view of the same page
                r.type.clear();
                return r;
            }
        }
        // The revision is part of the key, so any change to the model makes the cached picture
        // stop matching.
        key = ViewKey(view) + "/" + encoding + std::to_string(quality) + "/" + std::to_string(document_.revision());
        {
            std::lock_guard<std::mutex> frames(frames_lock_);
            if (key == cached_key_) {
                Response r;
                r.type = encoding == "jpeg" ? "image/jpeg" : "image/bmp";
                r.body = cached_body_;
                r.headers.emplace_back("X-Frame-Cached", "1");
                return r;
            }
        }
        std::string error;
        if (!document_.Draw(view, image, error)) Refuse(400, error);
        // Drawing can move the model to another animation frame and so change the revision. Built
        // again, the key holds the revision the picture shows; with the earlier one, the same
        // request repeated would miss the cache.
        key = ViewKey(view) + "/" + encoding + std::to_string(quality) + "/" + std::to_string(document_.revision());
    }
    const Clock::time_point drawn = Clock::now();
    Response r;
    r.type = encoding == "jpeg" ? "image/jpeg" : "image/bmp";
    // Encoding works on the local image after document_lock_ is released, so other requests can
    // use the document meanwhile.
    r.body = encoding == "jpeg" ? EncodeJpeg(image, quality) : EncodeBmp(image);
    const Clock::time_point encoded = Clock::now();
    r.headers.emplace_back("Server-Timing", "draw;dur=" + Fixed(Milliseconds(drawn - start)) +
                                                ", encode;dur=" + Fixed(Milliseconds(encoded - drawn)));
    {
        // Key and body are replaced under one lock, so a reader never pairs one picture's key with
        // another's bytes. Only the last picture finished is kept.
        std::lock_guard<std::mutex> frames(frames_lock_);
        cached_key_ = key;
        cached_body_ = r.body;
    }
    return r;
}

Response Handlers::Download(const Request& request) {
    const Params p(request);
    const auto index = static_cast<std::size_t>(p.Whole("file", 0, 1000, 0));
    std::filesystem::path file;
    {
        std::lock_guard<std::mutex> hold(document_lock_);
        file = document_.Exported(index);  // only what the last export wrote
    }
    if (file.empty()) Refuse(404, "no such exported file; export first");
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened has its fail bit set without the end-of-file bit, and is
    // refused here. An empty file opens normally and is sent as zero bytes.
    if (!in.good() && !in.eof()) Refuse(500, "cannot read the exported file");
    Response r;
    r.type = "application/octet-stream";
    r.body = std::move(bytes);
    std::string name = file.filename().string();
    // A quote would end the quoted file name, a backslash would escape the next character, and a
    // line break would end the header; each becomes an underscore.
    for (char& c : name) {
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
    }
    r.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + name + "\"");
    return r;
}

Response Handlers::Pick(const Request& request) {
    const Params p(request);
    const ViewParams view = ReadView(p);
    // The upper limit comes from the view just read: at the default width of 640, x runs from 0 to
    // 639. The fallback -1 marks a missing coordinate.
    const int x = static_cast<int>(p.Whole("x", 0, view.width - 1, -1));
    const int y = static_cast<int>(p.Whole("y", 0, view.height - 1, -1));
    if (x < 0 || y < 0) Refuse(400, "pick needs the pixel: x and y");
    std::lock_guard<std::mutex> hold(document_lock_);
    std::string error;
    json out = document_.Pick(view, x, y, error);
    // Null means the view could not be used and error says why. A pixel of background is a normal
    // answer with face -1.
    if (out.is_null()) Refuse(400, error);
    return Json(out);
}

Response Handlers::Select(const Request& request) {
    const Params p(request);
    const ViewParams view = ReadView(p);
    Rect area;
    // Corners may lie outside the picture, as when a drag ends beyond its edge. A missing second
    // corner falls back to the first, which leaves a rectangle of no size.
    area.x0 = p.Real("x0", -kMaxViewSide, 2 * kMaxViewSide, 0);
    area.y0 = p.Real("y0", -kMaxViewSide, 2 * kMaxViewSide, 0);
    area.x1 = p.Real("x1", -kMaxViewSide, 2 * kMaxViewSide, area.x0);
    area.y1 = p.Real("y1", -kMaxViewSide, 2 * kMaxViewSide, area.y0);
    const std::string mode = p.Word("mode", 16, "replace");
    SelectMode m = SelectMode::kReplace;
    if (mode == "add") {
        m = SelectMode::kAdd;
    } else if (mode == "toggle") {
        m = SelectMode::kToggle;
    } else if (mode != "replace") {
        Refuse(400, "parameter \"mode\" must be replace, add or toggle");
    }
    std::lock_guard<std::mutex> hold(document_lock_);
    std::string error;
    const int selected = document_.Select(view, area, m, error);
    if (selected < 0) Refuse(400, error);
    return Json(json{{"selected_points", selected}, {"revision", document_.revision()}});
}

Response Handlers::Tool(const Request& request) {
    const Params p(request);
    const std::string name = p.Word("name", 128, "");
    if (name.empty()) Refuse(400, "parameter \"name\" names the tool");
    // Dialog fields as f<control id>=text; without any, a dialog comes back as a form.
    std::optional<std::map<int, std::string>> typed;
    // Any name starting with "f" and at least two characters long counts as a dialog field:
    // "f1003=2.5" stores "2.5" under 1003, while "frame=3" is refused. Unlike Get, a repeated
    // field is not refused; the later value replaces the earlier one.
    for (const auto& [key, value] : request.params) {
        if (key.size() < 2 || key[0] != 'f') continue;
        int id = 0;
        const auto [end, ec] = std::from_chars(key.data() + 1, key.data() + key.size(), id);
        if (ec != std::errc() || end != key.data() + key.size() || id < 0 || id > 65535) {
            Refuse(400, "dialog field \"" + key.substr(0, 32) + "\" is not f<control number>");
        }
        if (value.size() > 64) Refuse(400, "dialog field " + std::to_string(id) + " is too long");
        for (const char c : value) {
            // Accepts printable ASCII only, so tabs, line breaks and every byte of a non-ASCII
            // character are refused. An empty value passes and enters an empty text.
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
                Refuse(400, "dialog field " + std::to_string(id) + " holds characters the dialog does not take");
            }
        }
        if (!typed) typed.emplace();
        (*typed)[id] = value;
    }
    // An empty map is not the same as no map: with it RunTool carries on past the dialog, without
    // it the dialog comes back as a form.
    if (p.Flag("confirm") && !typed) typed.emplace();  // a dialog confirmed as it opened
    std::lock_guard<std::mutex> hold(document_lock_);
    json out = document_.RunTool(name, typed);
    // A dialog to fill in counts as success, with status 200. The info is added below for a failed
    // run too, so the page can refresh from any outcome.
    const int status = out["status"] == "failed" ? 422 : out["status"] == "rejected" ? 400 : 200;
    out["info"] = document_.Info();
    return Json(out, status);
}

}  // namespace vexo::view
