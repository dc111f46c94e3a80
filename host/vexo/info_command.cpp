// vexo info MODEL: what the import (and any frame or tools) left: the size of every table,
// the objects, each texture name with the file it resolves to, the animations with their
// frame ranges and the bounds of the points; --json gives the same for scripts.
#include <cmath>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "vexo_common/cp1251.hpp"
#include "subcommands.hpp"

namespace vexo::cli {

namespace {

using nlohmann::ordered_json;

// The field has a fixed size and may be filled to its last byte without a terminator, so the
// search for the end stops at N.
template <std::size_t N>
std::string Utf8Name(const char (&field)[N]) {
    return Cp1251ToUtf8(std::string(field, strnlen(field, N)));
}

}  // namespace

// Builds the one description that both outputs come from: --json dumps it and PrintText reads it
// back by key, so a key renamed here has to be renamed there. The ordered JSON type keeps the keys
// in the order they are set.
ordered_json Describe(const PreparedModel& prepared) {
    const host::Model& m = prepared.model();
    ordered_json info;
    info["file"] = prepared.file.string();
    // The key exists only when there is damage to report; PrintText tests for it with contains.
    if (!prepared.damage.empty()) info["damage"] = prepared.damage;
    info["counts"] = {{"points", m.points.size()},           {"faces", m.faces.size()},
                      {"normals", m.normals.size()},         {"dimensions", m.dimensions.size()},
                      {"connections", m.connections.size()}, {"bindings", m.bindings.size()},
                      {"texture_faces", m.texture_faces.size()}, {"texture_names", m.texture_names.size()},
                      {"objects", m.objects.size()},         {"animations", m.animations.size()}};
    info["objects"] = ordered_json::array();
    for (const auto& o : m.objects) info["objects"].push_back(Utf8Name(o.name));

    const std::filesystem::path folder = prepared.file.has_parent_path() ? prepared.file.parent_path() : ".";
    info["textures"] = ordered_json::array();
    // One index serves all lookups of this model, so it is declared outside the loop.
    FolderIndex index;
    for (const auto& t : m.texture_names) {
        // The lookup gets the name in its original bytes; only the copy for display is converted
        // to UTF-8.
        const std::string name(t.name, strnlen(t.name, sizeof t.name));
        const std::filesystem::path found = ResolveTexture(name, folder, prepared.file.stem().string(), index);
        ordered_json entry{{"name", Cp1251ToUtf8(name)}, {"found", !found.empty()}};
        // Present only for a texture that was found, so readers have to check "found" first.
        if (!found.empty()) entry["file"] = found.string();
        info["textures"].push_back(std::move(entry));
    }

    info["animations"] = ordered_json::array();
    // Frames are numbered from 0 through all animations in table order: lengths of 10 and 5 give 0
    // to 9 and 10 to 14. An animation without frames gets a last frame one below its first. The
    // wide type leaves room for the sum of many int counts.
    long long first = 0;
    for (const auto& a : m.animations.records()) {
        info["animations"].push_back({{"name", Utf8Name(a.name)},
                                      {"frames", a.frame_count},
                                      {"first_frame", first},
                                      {"last_frame", first + a.frame_count - 1}});
        first += a.frame_count;
    }

    double lo[3], hi[3];
    // Starting from the opposite infinities lets the first finite point set both ends without a
    // special case.
    std::fill(lo, lo + 3, std::numeric_limits<double>::infinity());
    std::fill(hi, hi + 3, -std::numeric_limits<double>::infinity());
    std::size_t finite = 0;
    for (const auto& p : m.points) {
        const double v[3] = {p.x, p.y, p.z};
        // A point counts as a whole or not at all: one coordinate that is NaN or infinite keeps
        // the other two out of the bounds as well.
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) continue;
        ++finite;
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
    }
    // With no finite point lo and hi would still be infinite, which JSON cannot express, so the
    // key is kept with a null value that PrintText tests for.
    if (finite > 0) info["bounds"] = {{"min", {lo[0], lo[1], lo[2]}}, {"max", {hi[0], hi[1], hi[2]}}};
    else info["bounds"] = nullptr;
    return info;
}

namespace {

// Six significant digits for the text listing; the JSON output keeps the full double. The longest
// result, such as -1.23457e+308, fits the buffer easily.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// Works from the JSON alone, without the model. `info` is const, so operator[] does not add a
// missing key but requires it to exist; the optional ones are therefore tested before they are
// read.
void PrintText(const ordered_json& info, std::ostream& out) {
    out << info["file"].get<std::string>() << '\n';
    if (info.contains("damage")) out << "  damage: " << info["damage"].get<std::string>() << '\n';
    out << "  tables:";
    bool first = true;
    for (const auto& [name, count] : info["counts"].items()) {
        out << (first ? " " : ", ") << name << ' ' << count.get<std::size_t>();
        first = false;
    }
    out << '\n';
    for (const auto& o : info["objects"]) out << "  object: " << o.get<std::string>() << '\n';
    for (const auto& t : info["textures"]) {
        out << "  texture: \"" << t["name"].get<std::string>() << "\" ";
        // "file" may be read only in this branch, as Describe leaves it out for a texture without
        // a match.
        if (t["found"].get<bool>()) out << "found: " << t["file"].get<std::string>() << '\n';
        else out << "not found\n";
    }
    for (const auto& a : info["animations"]) {
        out << "  animation: " << a["name"].get<std::string>() << ", " << a["frames"].get<int>() << " frames ("
            << a["first_frame"].get<long long>() << " to " << a["last_frame"].get<long long>() << ")\n";
    }
    const auto& bounds = info["bounds"];
    if (bounds.is_null()) {
        out << "  bounds: none (no point with a finite position)\n";
    } else {
        const auto& lo = bounds["min"];
        const auto& hi = bounds["max"];
        out << "  bounds: x " << Number(lo[0]) << " to " << Number(hi[0]) << ", y " << Number(lo[1]) << " to "
            << Number(hi[1]) << ", z " << Number(lo[2]) << " to " << Number(hi[2]) << '\n';
    }
}

}  // namespace

int DescribeModel(const Context& context) {
    // Tested before SingleModel, so that a call without a model gets a message that also points to
    // the plug-in list.
    if (context.options.positional.empty()) {
        FailUsage("info needs a model file (the plug-ins are listed by \"vexo plugins\")");
    }
    const PreparedModel prepared = PrepareModel(context, SingleModel(context, "info"));
    // The dump below indents by 2 and leaves non-ASCII characters as UTF-8 instead of escaping
    // them. Its replace handler matters because the default one throws on bytes that are not
    // UTF-8, which would lose the whole output over one file name.
    const ordered_json info = Describe(prepared);
    // A name that is not UTF-8 (a file name, say) comes out with U+FFFD for its bad bytes.
    if (context.options.json) context.out << info.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    else PrintText(info, context.out);
    return 0;
}

}  // namespace vexo::cli
