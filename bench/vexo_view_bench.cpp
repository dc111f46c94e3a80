// Where the time of one vexo view frame goes: sydney.md2 (Debian's assimp-testmodels) at
// 1024 x 768, the camera turned a little every frame as while orbiting. Draw is the renderer
// with the view's overlays, Encode the JPEG or BMP of the picture, Request the handler's whole
// answer, Loopback that answer fetched over HTTP from the server on 127.0.0.1.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include <httplib.h>

#include "encode.hpp"
#include "server.hpp"

namespace {

namespace fs = std::filesystem;
using vexo::view::Document;

const fs::path kSydney = "/usr/share/assimp/models/MD2/sydney.md2";
constexpr int kWidth = 1024, kHeight = 768;

// Loads the model on the first call and shares it between the benchmarks, so loading stays out of
// their loops. On null the state is already marked as skipped and the caller only has to return.
Document* Sydney(benchmark::State& state) {
    static std::unique_ptr<Document> document = [] {
        std::unique_ptr<Document> d;
        std::error_code ec;
        // The error_code overload returns false instead of throwing. The null result is kept too,
        // so a missing file is not looked for again.
        if (!fs::is_regular_file(kSydney, ec)) return d;
        // Static like the document, and constructed before it is finished, so they are destroyed
        // after it.
        static vexo::cli::Options options;
        static std::ostringstream log;
        const vexo::cli::Context context{options, VEXO_BIN_DIR, log, log};
        d = std::make_unique<Document>(vexo::cli::PrepareModel(context, kSydney));
        return d;
    }();
    if (!document) state.SkipWithError("sydney.md2 not found (Debian package assimp-testmodels)");
    return document.get();
}

// One degree per step, wrapping after a full turn: step 365 gives yaw 5. Equal steps give equal
// views.
vexo::view::ViewParams View(int step) {
    vexo::view::ViewParams v;
    v.width = kWidth;
    v.height = kHeight;
    v.yaw = static_cast<float>(step % 360);
    v.frame = 0;
    return v;
}

void Draw(benchmark::State& state) {
    Document* d = Sydney(state);
    if (d == nullptr) return;
    int step = 0;
    for (auto _ : state) {
        vexo::cli::Image image;
        std::string error;
        d->Draw(View(step++), image, error);
        benchmark::DoNotOptimize(image.bgr.data());
    }
}
BENCHMARK(Draw)->Unit(benchmark::kMillisecond);

void Encode(benchmark::State& state) {
    Document* d = Sydney(state);
    if (d == nullptr) return;
    vexo::cli::Image image;
    std::string error;
    // One fixed view drawn before the loop, so the time is that of encoding alone.
    d->Draw(View(30), image, error);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string encoded = state.range(0) == 0 ? vexo::view::EncodeJpeg(image, 85) : vexo::view::EncodeBmp(image);
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded.data());
    }
    state.SetLabel(state.range(0) == 0 ? "jpeg q85" : "bmp");
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Builds by hand the request that Loopback sends as a URL. The `t` value and the port in the host
// header repeat what Request passes to its Handlers.
vexo::view::Request FrameRequest(int port, int step, const char* encoding) {
    vexo::view::Request r;
    r.method = "GET";
    r.path = "/api/frame";
    r.headers["host"] = "127.0.0.1:" + std::to_string(port);
    r.params = {{"t", "bench"}, {"w", std::to_string(kWidth)}, {"h", std::to_string(kHeight)},
                {"yaw", std::to_string(step % 360)}, {"frame", "0"}, {"enc", encoding}};
    return r;
}

void Request(benchmark::State& state) {
    Document* d = Sydney(state);
    if (d == nullptr) return;
    // No socket is opened here; port 1 is just a number that has to agree with the one given to
    // FrameRequest below.
    vexo::view::Handlers handlers(*d, "bench", 1);
    const char* encoding = state.range(0) == 0 ? "jpeg" : "bmp";
    int step = 0;
    for (auto _ : state) {
        const vexo::view::Response r = handlers.Handle(FrameRequest(1, step++, encoding));
        if (r.status != 200) state.SkipWithError("the frame was refused");
        benchmark::DoNotOptimize(r.body.data());
    }
    state.SetLabel(encoding);
}
BENCHMARK(Request)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Loopback(benchmark::State& state) {
    Document* d = Sydney(state);
    if (d == nullptr) return;
    vexo::view::HttpServer server;
    // Port 0 lets the system choose a free port. Binding comes first because the handlers and the
    // client both need the number from `port()`.
    if (!server.Bind(0)) {
        state.SkipWithError("cannot listen on 127.0.0.1");
        return;
    }
    vexo::view::Handlers handlers(*d, "bench", server.port());
    // The thread uses `server` and `handlers` by reference, so it must be joined before either
    // goes out of scope.
    std::thread serving([&] { server.Run(handlers); });
    httplib::Client client("127.0.0.1", server.port());
    // One connection serves all requests, so connection setup is not timed per frame; switching
    // off Nagle's delay keeps small packets from waiting.
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const char* encoding = state.range(0) == 0 ? "jpeg" : "bmp";
    int step = 0;
    while (!client.Get("/api/info?t=bench")) std::this_thread::yield();  // listening
    for (auto _ : state) {
        // The size is written out here and must be changed together with kWidth and kHeight, or
        // this benchmark no longer matches the others.
        const std::string path = "/api/frame?t=bench&w=1024&h=768&frame=0&enc=" + std::string(encoding) +
                                 "&yaw=" + std::to_string(step++ % 360);
        const auto answer = client.Get(path.c_str());
        if (!answer || answer->status != 200) state.SkipWithError("the frame was not answered");
        benchmark::DoNotOptimize(answer);
    }
    state.SetLabel(encoding);
    // Stop has to come before the join, which waits for Run to return. Destroying a thread that is
    // still joinable would end the program.
    server.Stop();
    serving.join();
}
// Real time is needed because the frame is made on the server's thread, which the CPU time of the
// benchmark thread would leave out.
BENCHMARK(Loopback)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
