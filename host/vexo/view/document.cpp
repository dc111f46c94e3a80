// The view's model: drawing, picking, selecting, tool runs with undo.
#include "document.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <stdlib.h>  // mkdtemp

#include "Vexo_Main.h"
#include "convert.hpp"
#include "dialog_resource.hpp"
#include "subcommands.hpp"
#include "vexo_common/cp1251.hpp"

namespace vexo::view {

namespace {

using json = nlohmann::ordered_json;

// Serves pictures, picks, selections, tool runs and exports of one prepared model. Drawing,
// picking and selecting first bring the points to the requested frame and then build render
// settings from the same view, so that pixels and projected points agree. Tool runs change the
// tables in place, with a snapshot taken before each; undo and redo move snapshots between two
// stacks whose label stacks must be pushed and popped in step. Changes of frame, selection or
// tables raise revision_, and textures are loaded again whenever a tool run, undo or redo may have
// changed the names.
template <std::size_t N>
std::string Text(const char (&field)[N]) {
    return Cp1251ToUtf8(std::string_view(field, strnlen(field, N)));
}

// A selected point drawn as a small cross over the picture, in front of everything.
void MarkPoint(cli::Image& image, double x, double y) {
    // lround has no defined result for NaN or infinity, so such points are dropped before the
    // conversion.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    const int cx = static_cast<int>(std::lround(x)), cy = static_cast<int>(std::lround(y));
    // The arms reach three pixels from the centre, so a point just outside the picture can still
    // show part of its cross, and one further out cannot.
    if (cx < -3 || cy < -3 || cx > image.width + 3 || cy > image.height + 3) return;
    auto* pixels = reinterpret_cast<_COLOR*>(image.bgr.data());
    auto* depth = reinterpret_cast<float*>(image.depth.data());
    // The bytes run blue, green, red, matching the picture's bgr buffer.
    const _COLOR yellow{0x20, 0xE0, 0xFF};
    // Three parallel lines in each direction make the arms three pixels thick.
    for (int d = -1; d <= 1; ++d) {
        Line24(cx - 3, cy + d, cx + 4, cy + d, image.width, image.height, pixels, depth, yellow);
        Line24(cx + d, cy - 3, cx + d, cy + 4, image.width, image.height, pixels, depth, yellow);
    }
}

// Describes a dialog as JSON in one of two ways: with the layout from its resource script when one
// is found, else as a bare list of the fields the plug-in filled, without positions.
json DialogForm(const std::string& plugin, const host::DialogCall& call) {
    json form = {{"template", call.template_id}};
    json controls = json::array();
    const std::optional<DialogResource> resource = FindPluginDialog(plugin, static_cast<int>(call.template_id));
    if (resource) {
        form["caption"] = resource->caption;
        form["width"] = resource->width;
        form["height"] = resource->height;
        for (const DialogControl& c : resource->controls) {
            json control = {{"id", c.id}, {"x", c.x}, {"y", c.y}, {"width", c.width}, {"height", c.height}};
            control["kind"] = c.kind == DialogControl::kButton ? "button" : c.kind == DialogControl::kLabel ? "label" : "edit";
            if (c.kind == DialogControl::kEdit) {
                // An edit field shows the value the plug-in put in before the dialog was answered,
                // or an empty text when it set none.
                const auto it = call.initial.find(c.id);
                control["text"] = it != call.initial.end() ? Cp1251ToUtf8(it->second) : std::string();
                control["digits_only"] = c.digits_only;
                if (const auto limits = FieldLimits(plugin, c.id)) {
                    control["min"] = limits->first;
                    control["max"] = limits->second;
                }
            } else {
                control["text"] = c.text;
            }
            controls.push_back(std::move(control));
        }
    } else {
        // A dialog the program has no resource script for: its fields as the plug-in filled them.
        form["caption"] = plugin;
        for (const auto& [id, text] : call.initial) {
            controls.push_back({{"id", id}, {"kind", "edit"}, {"text", Cp1251ToUtf8(text)}});
        }
        // The two buttons are added by hand because the recorded fields alone would give the form
        // no way to be confirmed or dismissed.
        controls.push_back({{"id", IDOK}, {"kind", "button"}, {"text", "OK"}});
        controls.push_back({{"id", IDCANCEL}, {"kind", "button"}, {"text", "Cancel"}});
    }
    form["controls"] = std::move(controls);
    return form;
}

}  // namespace

std::string IconKind(unsigned style) {
    // The style also carries button and other bits, so the icon bits are masked out first:
    // MB_OKCANCEL | MB_ICONHAND is 0x11, which masks to 0x10 and gives "error".
    switch (style & MB_ICONMASK) {
        case MB_ICONHAND: return "error";
        case MB_ICONQUESTION: return "question";
        case MB_ICONEXCLAMATION: return "warning";
        case MB_ICONASTERISK: return "information";
        default: return "none";
    }
}

Document::Document(cli::PreparedModel prepared, std::optional<std::filesystem::path> texture)
    : prepared_(std::move(prepared)), forced_texture_(std::move(texture)) {
    // Works from prepared_ and forced_texture_, which the initialisers have filled by now; the
    // prepared parameter has already been moved from.
    ReloadTextures();
}

// Replacing textures_ frees the blocks of the old set, so a pointer obtained from Block must not
// be kept across this call. The notes are cleared first because Load only adds to them.
void Document::ReloadTextures() {
    texture_notes_.clear();
    const std::filesystem::path& file = prepared_.file;
    // A bare file name has no parent path, and "." then makes the search use the current folder.
    textures_ = cli::TextureSet::Load(model(), file.has_parent_path() ? file.parent_path() : ".",
                                      file.stem().string(), texture_notes_, forced_texture_);
}

// True only when there is at least one animation and each has vertices for exactly the current
// number of points. A tool that adds or removes points therefore makes this false until the change
// is undone. The negative check comes before the cast, which would turn -1 into a huge count.
bool Document::AnimationsFit() const {
    const host::Model& m = prepared_.model();
    if (m.animations.size() == 0) return false;
    for (const AnimationRecord& a : m.animations.records()) {
        if (a.vertices == nullptr || a.vertex_count < 0 || static_cast<std::size_t>(a.vertex_count) != m.points.size()) {
            return false;
        }
    }
    return true;
}

bool Document::ApplyFrame(int frame, std::string& error) {
    // A negative frame asks for no change and succeeds even for a model without animations;
    // repeating the current frame costs nothing and leaves the revision alone.
    if (frame < 0 || frame == frame_) return true;
    if (!AnimationsFit()) {
        error = prepared_.model().animations.size() == 0
                    ? "the model has no animations"
                    : "the animations no longer fit the edited points (undo the tool runs to play them)";
        return false;
    }
    // Selection flags belong to the points, not to the frame: keep them.
    std::vector<std::int32_t> selected;
    for (const PointRecord& p : model().points) selected.push_back(p.selected);
    if (!prepared_.session->SelectFrame(frame, error)) return false;
    // The indices still match because AnimationsFit has shown that the frames hold as many points
    // as the model.
    for (std::size_t i = 0; i < selected.size(); ++i) model().points[i].selected = selected[i];
    frame_ = frame;
    ++revision_;
    return true;
}

// Joins the points of every frame of every animation into one list: 3 frames of 100 points give
// 300 records. A frame that cannot be read makes the result null, and nothing is stored then.
std::shared_ptr<const std::vector<PointRecord>> Document::AllFrames() const {
    if (all_frames_) return all_frames_;
    const host::Model& m = prepared_.model();
    int total = 0;
    for (const AnimationRecord& a : m.animations.records()) total += a.frame_count;
    auto all = std::make_shared<std::vector<PointRecord>>();
    std::vector<PointRecord> points;
    std::string error;
    for (int f = 0; f < total; ++f) {
        if (!cli::FramePoints(m, f, points, error)) return nullptr;
        all->insert(all->end(), points.begin(), points.end());
    }
    all_frames_ = std::move(all);
    return all_frames_;
}

cli::RenderSettings Document::Settings(const ViewParams& view) const {
    cli::RenderSettings s;
    s.width = view.width;
    s.height = view.height;
    s.yaw_degrees = view.yaw;
    s.pitch_degrees = view.pitch;
    s.zoom = view.zoom;
    s.wire = view.wire;
    s.selected_edges = view.selected_edges;
    s.format = view.format;
    // With steady set, the framing is taken from all frames together rather than from the current
    // one, so the view does not shift as the animation plays.
    if (view.steady && AnimationsFit()) s.framing = AllFrames();
    if (view.glass) {
        // Runs of faces whose three points are selected; every face when none is.
        const host::Model& m = prepared_.model();
        const auto selected = [&](const FaceRecord& f) {
            for (const std::int32_t p : f.point) {
                // A face with a point index outside the table counts as not selected, which also
                // keeps the lookup in range.
                if (p < 0 || static_cast<std::size_t>(p) >= m.points.size() || m.points[p].selected == 0) return false;
            }
            return true;
        };
        for (int i = 0; i < static_cast<int>(m.faces.size()); ++i) {
            if (!selected(m.faces[i])) continue;
            // Neighbouring faces extend the last run instead of opening a new one: selected faces
            // 2, 3, 4 and 7 become {2, 4} and {7, 7}.
            if (!s.glass.empty() && s.glass.back().last == i - 1) {
                s.glass.back().last = i;
            } else {
                s.glass.push_back({i, i});
            }
        }
        // The range is inclusive, hence the - 1; a model without faces gets no range at all.
        if (s.glass.empty() && !m.faces.empty()) s.glass.push_back({0, static_cast<int>(m.faces.size()) - 1});
    }
    return s;
}

bool Document::Draw(const ViewParams& view, cli::Image& image, std::string& error) {
    if (!ApplyFrame(view.frame, error)) return false;
    const cli::RenderSettings settings = Settings(view);
    cli::RenderStats stats;
    image = cli::Render(model(), textures_, settings, stats);
    // Projects with the very settings used for rendering, so that each cross lands on its point.
    // The crosses come last, since Render supplies the whole image.
    const std::vector<cli::ScreenXY> at = cli::ProjectPoints(model(), settings);
    for (std::size_t i = 0; i < at.size(); ++i) {
        if (model().points[i].selected != 0) MarkPoint(image, at[i].x, at[i].y);
    }
    return true;
}

json Document::Pick(const ViewParams& view, int x, int y, std::string& error) {
    if (!ApplyFrame(view.frame, error)) return nullptr;
    const cli::RenderSettings settings = Settings(view);
    cli::RenderStats stats;
    // Renders the view afresh instead of relying on an earlier Draw, so the image matches this
    // view's frame and size and holds no selection crosses.
    const cli::Image image = cli::Render(model(), textures_, settings, stats);
    const int face = cli::PickFace(model(), settings, image, x, y);
    json out = {{"x", x}, {"y", y}, {"face", face}};
    // A miss is not an error: the answer then holds just the position and the negative face.
    if (face < 0) return out;
    const host::Model& m = model();
    const FaceRecord& f = m.faces[face];
    out["record"] = {{"points", {f.point[0], f.point[1], f.point[2]}}, {"flags", f.flags}, {"colour", f.colour}};
    json points = json::array();
    for (const std::int32_t p : f.point) {
        const PointRecord& r = m.points[p];
        points.push_back({{"index", p}, {"x", r.x}, {"y", r.y}, {"z", r.z}, {"object", r.object}, {"selected", r.selected}});
    }
    out["points"] = std::move(points);
    for (std::size_t i = 0; i < m.texture_faces.size(); ++i) {
        const TextureFaceRecord& t = m.texture_faces[i];
        // The first record with this face index wins and ends the search, the same choice
        // TextureMappings makes for drawing.
        if (t.face != face) continue;
        json texture = {{"record", i}, {"texture", t.texture}, {"uv", {{t.uv[0][0], t.uv[0][1]}, {t.uv[1][0], t.uv[1][1]},
                                                                      {t.uv[2][0], t.uv[2][1]}}}};
        // A texture index outside the name table is still reported, but without a name.
        if (t.texture >= 0 && static_cast<std::size_t>(t.texture) < m.texture_names.size()) {
            texture["name"] = Text(m.texture_names[t.texture].name);
        }
        out["texture"] = std::move(texture);
        break;
    }
    // The point of the face nearest the cursor on the picture.
    out["point"] = cli::NearestCorner(m, cli::ProjectPoints(m, settings), face, x, y);
    return out;
}

int Document::Select(const ViewParams& view, const Rect& area, SelectMode mode, std::string& error) {
    if (!ApplyFrame(view.frame, error)) return -1;
    const std::vector<cli::ScreenXY> at = cli::ProjectPoints(model(), Settings(view));
    // The corners may come in either order: a drag from x = 50 back to x = 20 still covers 20 to
    // 50.
    const double x0 = std::min(area.x0, area.x1), x1 = std::max(area.x0, area.x1);
    const double y0 = std::min(area.y0, area.y1), y1 = std::max(area.y0, area.y1);
    int selected = 0;
    for (std::size_t i = 0; i < at.size(); ++i) {
        PointRecord& p = model().points[i];
        // Positions are rounded to whole pixels as MarkPoint does, so a point counts as inside
        // when its drawn centre is; the borders of the area are included.
        const double x = std::round(at[i].x), y = std::round(at[i].y);
        const bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;  // false for NaN
        if (mode == SelectMode::kReplace) {
            p.selected = inside ? 1 : 0;
        } else if (inside) {
            // Points outside the area keep their state in the add and toggle modes; only replace
            // clears them.
            p.selected = mode == SelectMode::kAdd ? 1 : (p.selected != 0 ? 0 : 1);
        }
        // Counts all points selected afterwards, not just those changed by this call, so 0 is a
        // valid answer and -1 is left for failure.
        selected += p.selected != 0 ? 1 : 0;
    }
    ++revision_;
    return selected;
}

void Document::Restore(const Snapshot& s) {
    // Assigns only the Tables part of the model; whatever else Model holds stays as it is. The
    // textures are reloaded afterwards because they follow the texture names in these tables.
    static_cast<host::Tables&>(model()) = s.tables;
    frame_ = s.frame;
    ReloadTextures();
    ++revision_;
}

// Works in two steps for tools with a dialog. Without typed values the dialog is cancelled and
// returned as a form; a second call with the values runs the tool again and presses OK. A tool
// that opens no dialog completes in the first call.
json Document::RunTool(const std::string& name, const std::optional<std::map<int, std::string>>& typed) {
    cli::PluginEntry* tool = prepared_.catalogue.Find(name);
    if (tool == nullptr || tool->type != PLUGIN_TYPE_TOOL) {
        return {{"status", "failed"}, {"error", "no tool plug-in called \"" + name + "\""}, {"notices", json::array()}};
    }
    if (typed) {
        // The form keeps each field in the range the dialog procedure would force it into.
        for (const auto& [id, text] : *typed) {
            const auto limits = FieldLimits(tool->name, id);
            if (!limits) continue;
            int number = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
            // from_chars stops at the first character it cannot use, so the end is compared too:
            // for limits 0 to 100, "50" passes, while "12a", "101" and an empty text are rejected
            // before the tool runs.
            if (text.empty() || ec != std::errc() || end != text.data() + text.size() || number < limits->first ||
                number > limits->second) {
                return {{"status", "rejected"}, {"tool", tool->name}, {"field", id}, {"notices", json::array()},
                        {"error", "enter a whole number from " + std::to_string(limits->first) + " to " +
                                      std::to_string(limits->second)}};
            }
        }
    }
    host::DialogScript script;
    if (typed) {
        for (const auto& [id, text] : *typed) script.typed.emplace_back(id, text);
        script.button = IDOK;
    } else {
        script.button = IDCANCEL;  // stop at the dialog to show it as a form
    }
    // The copy must be taken before the run, because the tool works directly on the model's
    // tables.
    Snapshot before{prepared_.model(), frame_};
    std::string error;
    const bool ok = prepared_.session->RunTool(*tool, script, error);
    const host::RunResult& run = prepared_.session->last_run();
    json notices = json::array();
    for (const host::MessageBoxCall& box : run.boxes) {
        // A message box without a caption gets "Error", the default title in Windows.
        notices.push_back({{"caption", box.has_caption ? Cp1251ToUtf8(box.caption) : std::string("Error")},
                           {"text", Cp1251ToUtf8(box.text)},
                           {"icon", IconKind(box.style)}});
    }
    json out = {{"tool", tool->name}, {"notices", std::move(notices)}};
    if (!ok) {
        Restore(before);  // a failed run may have replaced some tables already
        out["status"] = "failed";
        out["error"] = error;
        return out;
    }
    // Returns before the undo stack is touched, so showing a form leaves no entry behind and keeps
    // the redo steps.
    if (!typed && !run.dialogs.empty()) {
        out["status"] = "dialog";
        out["dialog"] = DialogForm(tool->name, run.dialogs.front());
        return out;
    }
    undo_.push_back(std::move(before));
    undo_labels_.push_back(tool->name);
    // The redo snapshots continue from a state this run has replaced, so they are dropped together
    // with their labels.
    redo_.clear();
    redo_labels_.clear();
    // The frame number is given up when the animations no longer match the points, since
    // ApplyFrame could not select it again.
    frame_ = AnimationsFit() ? frame_ : -1;
    ReloadTextures();
    ++revision_;
    out["status"] = "done";
    return out;
}

Document::~Document() {
    if (export_folder_.empty()) return;
    std::error_code ec;
    // The error_code form is used so that a failed removal does not throw out of the destructor.
    std::filesystem::remove_all(export_folder_, ec);
}

json Document::ExportFormats() {
    return json::array({{{"format", "glb"}, {"label", "glTF binary (.glb)"}},
                        {{"format", "obj"}, {"label", "OBJ with its .mtl and textures"}},
                        {{"format", "json"}, {"label", "every table as JSON (.json)"}}});
}

json Document::Export(const std::string& format) {
    bool known = false;
    // The format becomes the suffix of the file to write, so only the formats offered by
    // ExportFormats go further.
    for (const json& row : ExportFormats()) known = known || row["format"] == format;
    if (!known) return {{"error", "no export to \"" + format.substr(0, 16) + "\""}};
    std::error_code ec;
    if (export_folder_.empty()) {
        std::string folder = (std::filesystem::temp_directory_path(ec) / "vexo-view-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, which is why the path is held in a
        // modifiable string. The folder is made on the first export and reused by later ones.
        if (ec || ::mkdtemp(folder.data()) == nullptr) return {{"error", "cannot create a folder for the export"}};
        export_folder_ = folder;
    }
    // Files of the previous export are removed first, so the indices given to Exported refer to
    // the latest export alone.
    for (const auto& old : exported_) std::filesystem::remove(old, ec);
    exported_.clear();
    const std::string stem = prepared_.file.stem().string();
    convert::ConvertReport report;
    const std::string error =
        cli::WriteModel(prepared_.model(), textures_, convert::ModelName(prepared_.file), export_folder_ / (stem + "." + format), report);
    if (!error.empty()) return {{"error", error}};
    json files = json::array();
    for (const auto& written : report.written) {
        // Both lists grow in the same order, so a row's position in "files" is the index to pass
        // to Exported.
        exported_.push_back(written);
        files.push_back({{"name", written.filename().string()}, {"size", std::filesystem::file_size(written, ec)}});
    }
    return {{"files", std::move(files)}, {"notes", report.notes}};
}

// An index past the end gives an empty path, which callers can test for.
std::filesystem::path Document::Exported(std::size_t index) const {
    return index < exported_.size() ? exported_[index] : std::filesystem::path();
}

bool Document::Undo() {
    if (undo_.empty()) return false;
    // The current state is saved before Restore overwrites it, and the snapshot is popped only
    // after Restore has read it through its reference. With runs A and B done, one undo moves
    // label B to the redo stack and leaves A.
    redo_.push_back({prepared_.model(), frame_});
    redo_labels_.push_back(undo_labels_.back());
    Restore(undo_.back());
    undo_.pop_back();
    undo_labels_.pop_back();
    return true;
}

// Mirrors Undo with the stacks exchanged. It does not clear the remaining redo steps, so several
// can be repeated in a row.
bool Document::Redo() {
    if (redo_.empty()) return false;
    undo_.push_back({prepared_.model(), frame_});
    undo_labels_.push_back(redo_labels_.back());
    Restore(redo_.back());
    redo_.pop_back();
    redo_labels_.pop_back();
    return true;
}

json Document::Info() const {
    json info = cli::Describe(prepared_);
    info["file"] = prepared_.file.filename().string();
    json tools = json::array();
    for (const cli::PluginEntry& e : prepared_.catalogue.entries()) {
        if (e.type != PLUGIN_TYPE_TOOL) continue;
        tools.push_back({{"name", e.name},
                         {"label", {{"ru", Cp1251ToUtf8(e.label_russian)}, {"en", Cp1251ToUtf8(e.label_english)}}},
                         {"info", {{"ru", Cp1251ToUtf8(e.info_russian)}, {"en", Cp1251ToUtf8(e.info_english)}}}});
    }
    int selected = 0;
    for (const PointRecord& p : prepared_.model().points) selected += p.selected != 0 ? 1 : 0;
    info["selected_points"] = selected;
    info["texture_notes"] = texture_notes_;
    info["animations_playable"] = AnimationsFit();
    info["frame"] = frame_;
    info["tools"] = std::move(tools);
    // Labels are listed oldest first, so the last entry of each list is the step the next undo or
    // redo will take.
    info["undo"] = undo_labels_;
    info["redo"] = redo_labels_;
    info["revision"] = revision_;
    info["downloads"] = ExportFormats();
    return info;
}

}  // namespace vexo::view
