// The mesh tools (Vexo Area, EdgeSplitter, SoftSplitter, PointBinder), each built plug-in
// run through the reference host on a consistent model made from the fuzzer's bytes.
// Afterwards the host's tables must keep every invariant between them, the records that
// existed must be unchanged, and every new coordinate must be finite where the inputs were.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "check.hpp"
#include "vexo_host/host.hpp"

using namespace vexo;
using host::Tables;

namespace {

constexpr std::size_t kMaxRecords = 24;  // enough for shared edges and repeats, fast to run

// Coordinates are drawn from values that make geometry degenerate (repeats for zero-length
// edges, axis values for normals parallel to an edge, extremes, non-numbers), or raw bits.
float coordinate(FuzzedDataProvider& in) {
    static constexpr float kInf = std::numeric_limits<float>::infinity();
    static const float kValues[] = {0.0f, 1.0f, -1.0f, 0.5f, 2.0f, -0.0f, 0.8660254f, 1e-30f, 1e30f,
                                    std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                                    std::numeric_limits<float>::denorm_min(), kInf, -kInf,
                                    std::numeric_limits<float>::quiet_NaN()};
    const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
    if (pick < 240) return kValues[pick % std::size(kValues)];
    return in.ConsumeFloatingPoint<float>();
}

int index_below(FuzzedDataProvider& in, std::size_t count) {
    return static_cast<int>(in.ConsumeIntegralInRange<std::size_t>(0, count - 1));
}

// A model whose every index points at an existing record, as the host keeps it.
Tables make_model(FuzzedDataProvider& in) {
    Tables t;
    const std::size_t points = in.ConsumeIntegralInRange<std::size_t>(0, kMaxRecords);
    for (std::size_t i = 0; i < points; ++i) {
        PointRecord p{};
        p.x = coordinate(in);
        p.y = coordinate(in);
        p.z = coordinate(in);
        p.object = in.ConsumeIntegralInRange<int>(0, 3);
        p.selected = in.ConsumeBool() ? 1 : 0;
        t.points.push_back(p);
    }
    if (points == 0) return t;
    const std::size_t faces = in.ConsumeIntegralInRange<std::size_t>(0, kMaxRecords);
    for (std::size_t i = 0; i < faces; ++i) {
        FaceRecord f{};
        for (auto& corner : f.point) corner = index_below(in, points);
        f.flags = in.ConsumeIntegral<std::int32_t>();
        f.colour = in.ConsumeIntegral<std::int32_t>();
        t.faces.push_back(f);
    }
    const std::size_t normals = in.ConsumeIntegralInRange<std::size_t>(0, kMaxRecords);
    for (std::size_t i = 0; i < normals; ++i) {
        NormalRecord n{};
        n.point = index_below(in, points);
        n.x = coordinate(in);
        n.y = coordinate(in);
        n.z = coordinate(in);
        t.normals.push_back(n);
    }
    const std::size_t dimensions = in.ConsumeIntegralInRange<std::size_t>(0, 4);
    for (std::size_t i = 0; i < dimensions; ++i) t.dimensions.push_back({{index_below(in, points), index_below(in, points)}});
    const std::size_t names = in.ConsumeIntegralInRange<std::size_t>(0, 3);
    for (std::size_t i = 0; i < names; ++i) {
        TextureNameRecord name{};
        std::snprintf(name.name, sizeof name.name, "t%zu.bmp", i);
        t.texture_names.push_back(name);
    }
    if (faces != 0 && names != 0) {
        const std::size_t mapped = in.ConsumeIntegralInRange<std::size_t>(0, kMaxRecords);
        for (std::size_t i = 0; i < mapped; ++i) {
            TextureFaceRecord tf{};
            tf.face = index_below(in, faces);
            tf.texture = index_below(in, names);
            for (auto& corner : tf.uv)
                for (auto& c : corner) c = in.ConsumeIntegral<std::int32_t>();
            t.texture_faces.push_back(tf);
        }
    }
    // Connections come parents first; bindings name a point and a connection.
    const std::size_t connections = in.ConsumeIntegralInRange<std::size_t>(0, 8);
    for (std::size_t i = 0; i < connections; ++i) {
        ConnectionRecord c{};
        c.parent = static_cast<std::uint16_t>(i == 0 ? 0 : index_below(in, i));
        c.x = coordinate(in);
        c.y = coordinate(in);
        c.z = coordinate(in);
        t.connections.push_back(c);
    }
    if (connections != 0) {
        const std::size_t bindings = in.ConsumeIntegralInRange<std::size_t>(0, kMaxRecords);
        for (std::size_t i = 0; i < bindings; ++i)
            t.bindings.push_back({in.ConsumeIntegral<std::int32_t>(), index_below(in, connections), index_below(in, points)});
    }
    return t;
}

bool finite(float x, float y, float z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

template <class Record>
bool all_finite(const std::vector<Record>& records, std::size_t from = 0) {
    for (std::size_t i = from; i < records.size(); ++i)
        if (!finite(records[i].x, records[i].y, records[i].z)) return false;
    return true;
}

// The first `count` records of `after` are byte for byte those of `before`.
template <class Record>
bool kept(const std::vector<Record>& before, const std::vector<Record>& after) {
    return after.size() >= before.size() &&
           (before.empty() || std::memcmp(before.data(), after.data(), before.size() * sizeof(Record)) == 0);
}

struct Tool {
    const char* deliverable;
    bool adds_geometry;  // appends points (and, for the splitters, normals) to the tables
};

constexpr Tool kTools[] = {{"Vexo Area", true}, {"EdgeSplitter", true}, {"SoftSplitter", true}, {"PointBinder", false}};

struct Loaded {
    host::Host host;
    std::vector<std::unique_ptr<host::Plugin>> plugins;
};

Loaded* loaded = nullptr;

std::string folder_of_program() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string p(path, static_cast<std::size_t>(n));
    return p.substr(0, p.find_last_of('/'));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    loaded = new Loaded;
    const std::string folder = folder_of_program();
    for (const Tool& tool : kTools) {
        std::string error;
        auto plugin = host::Plugin::Load(folder + "/" + tool.deliverable + ".so", error);
        if (plugin == nullptr) {
            std::fprintf(stderr, "fuzz_tools: %s\n", error.c_str());
            std::abort();
        }
        loaded->plugins.push_back(std::move(plugin));
    }
    loaded->host.SetMessageBoxObserver([](const host::MessageBoxCall&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::size_t tool_index = in.ConsumeIntegralInRange<std::size_t>(0, std::size(kTools) - 1);
    const int edit_mode = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? 0 : EDIT_MODE_POINTS;
    host::DialogScript dialog;
    dialog.button = in.ConsumeBool() ? IDOK : IDCANCEL;
    dialog.typed = {{1000, std::to_string(in.ConsumeIntegralInRange<int>(-5, 250))}};
    const Tables before = make_model(in);

    host::Host& h = loaded->host;
    static_cast<Tables&>(h.model()) = before;
    h.model().edit_mode = edit_mode;
    h.SetDialogScript(dialog);
    const host::RunResult run = h.Run(*loaded->plugins[tool_index]);
    const Tables& after = h.model();

    for (const std::string& violation : run.violations) std::fprintf(stderr, "%s\n", violation.c_str());
    FUZZ_REQUIRE(run.violations.empty());
    FUZZ_REQUIRE(run.result == 0 || run.result == 1);
    // Tools append to the tables they set; what was there stays.
    FUZZ_REQUIRE(kept(before.points, after.points));
    FUZZ_REQUIRE(kept(before.dimensions, after.dimensions));
    FUZZ_REQUIRE(kept(before.normals, after.normals));
    if (kTools[tool_index].adds_geometry) {
        if (all_finite(before.points)) FUZZ_REQUIRE(all_finite(after.points, before.points.size()));
        if (all_finite(before.normals)) FUZZ_REQUIRE(all_finite(after.normals, before.normals.size()));
    } else {
        FUZZ_REQUIRE(after.points.size() == before.points.size());
    }
    return 0;
}
