// Plug-in runs on the command's model.
#include "session.hpp"

#include <cstring>

#include "vexo_common/cp1251.hpp"

namespace vexo::cli {

namespace {

// Runs import and tool plug-ins through the host and turns each run into success or a readable
// error. Import and the tool runs first refuse a plug-in of the wrong type, then let the host run
// it, keep the result in last_run_ and pass it to Check, which prints the message boxes and judges
// the outcome. All runs work on the one model the host holds, so what one run leaves there is what
// the next one finds. FramePoints works out the positions of an animation frame apart from that
// model, and SelectFrame puts them into it.
constexpr int kSoftSplitterPercentField = 1000;  // the edit field of the percentage dialog

}  // namespace

std::string DescribeBox(const host::MessageBoxCall& box) {
    const std::string caption = box.has_caption ? Cp1251ToUtf8(box.caption) : std::string("Error");
    return "[" + caption + "] " + Cp1251ToUtf8(box.text);
}

Session::Session(std::ostream& err) : err_(err) {}

bool Session::Check(const PluginEntry& plugin, const host::RunResult& run, std::string& error) {
    // The box a failing plug-in shows last says why it failed: it becomes the failure's
    // text instead of a line of its own.
    const bool failed = run.result != 1;
    // A failed run with three boxes prints two and keeps the third for the error, while a
    // successful one prints all three. The test for an empty list keeps size() - 1 from wrapping
    // round.
    const std::size_t shown = failed && !run.boxes.empty() ? run.boxes.size() - 1 : run.boxes.size();
    for (std::size_t i = 0; i < shown; ++i) err_ << plugin.name << ": message box " << DescribeBox(run.boxes[i]) << '\n';
    if (failed) {
        error = plugin.name + ": " +
                (run.boxes.empty() ? std::string("failed without saying why") : Cp1251ToUtf8(run.boxes.back().text));
        return false;
    }
    if (!run.violations.empty()) {
        error = plugin.name + " left tables that do not fit together: ";
        for (std::size_t i = 0; i < run.violations.size(); ++i) error += (i > 0 ? "; " : "") + run.violations[i];
        return false;
    }
    return true;
}

bool Session::Import(PluginEntry& importer, const std::filesystem::path& file, std::string& error) {
    if (importer.type != PLUGIN_TYPE_IMPORT) {
        error = importer.name + " is not an import plug-in";
        return false;
    }
    const std::string path = file.string();
    // Stored before Check judges it, so last_run() also describes a run that failed.
    last_run_ = host_.Run(*importer.plugin, path.c_str());
    return Check(importer, last_run_, error);
}

bool Session::RunTool(PluginEntry& tool, std::optional<int> percent, std::string& error) {
    host::DialogScript script;
    if (percent) script.typed.emplace_back(kSoftSplitterPercentField, std::to_string(*percent));
    script.button = IDOK;
    return RunTool(tool, script, error);
}

bool Session::RunTool(PluginEntry& tool, const host::DialogScript& script, std::string& error) {
    if (tool.type != PLUGIN_TYPE_TOOL) {
        error = tool.name + " is not a tool plug-in";
        return false;
    }
    // Script and edit mode are set before Run, since the plug-in may ask for either as soon as it
    // starts.
    host_.SetDialogScript(script);
    host_.model().edit_mode = EDIT_MODE_POINTS;
    last_run_ = host_.Run(*tool.plugin);
    return Check(tool, last_run_, error);
}

bool FramePoints(const host::Model& m, int frame, std::vector<PointRecord>& points, std::string& error) {
    const auto& animations = m.animations;
    long long total = 0;
    for (const auto& a : animations.records()) total += a.frame_count;
    // Copying the whole table first keeps the other fields of each point, such as its selection
    // flag; only x, y and z are overwritten below.
    points = m.points;
    if (animations.size() == 0 && frame == 0) return true;
    if (frame < 0 || frame >= total) {
        error = "frame " + std::to_string(frame) + " does not exist: the model has " + std::to_string(total) +
                " animation frame" + (total == 1 ? "" : "s");
        if (total > 0) error += " (0 to " + std::to_string(total - 1) + ")";
        return false;
    }
    // Turns the overall frame number into one within a single animation. With animations of 10 and
    // 5 frames, frame 12 skips the first, leaves 2 and reads the third frame of the second.
    int local = frame;
    for (std::size_t a = 0; a < animations.size(); ++a) {
        const AnimationRecord& record = animations.records()[a];
        if (local >= record.frame_count) {
            local -= record.frame_count;
            continue;
        }
        // The copy loop writes points[i] for each vertex of the frame, so the two counts must be
        // equal before it starts.
        if (record.vertices == nullptr || record.vertex_count < 0 ||
            static_cast<std::size_t>(record.vertex_count) != m.points.size()) {
            error = "animation \"" + Cp1251ToUtf8(std::string(record.name, strnlen(record.name, sizeof record.name))) +
                    "\" has " + std::to_string(record.vertex_count) + " positions per frame but the model has " +
                    std::to_string(m.points.size()) + " points";
            return false;
        }
        for (int i = 0; i < record.vertex_count; ++i) {
            const float* v = animations.Vertex(a, local, i);
            points[i].x = v[0];
            points[i].y = v[1];
            points[i].z = v[2];
        }
        return true;
    }
    error = "frame " + std::to_string(frame) + " not found";  // not reached: `frame` is below the total
    return false;
}

bool Session::SelectFrame(int frame, std::string& error) {
    // Filled apart from the model, so a frame that is refused leaves the model's points untouched.
    std::vector<PointRecord> points;
    if (!FramePoints(model(), frame, points, error)) return false;
    model().points = std::move(points);
    return true;
}

void Session::SelectAll() noexcept {
    for (auto& p : host_.model().points) p.selected = 1;
}

}  // namespace vexo::cli
