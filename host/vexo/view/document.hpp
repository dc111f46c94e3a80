// The model one `vexo view` shows and edits: imported once, drawn for any view, picked and
// selected in, changed by tool runs that can be undone. Not thread-safe: it calls the plug-ins
// and Vexo_Main, which run on one thread at a time; the server serialises every call.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command.hpp"
#include "scene.hpp"
#include "session.hpp"

namespace vexo::view {

// Everything a frame depends on besides the model.
struct ViewParams {
    int width = 640, height = 480;
    float yaw = 30.0f, pitch = 20.0f, zoom = 1.0f;
    int frame = -1;  // animation frame counted through all animations; -1 leaves the points as they are
    bool wire = false;            // every face edge as a line
    bool selected_edges = false;  // edges between selected points in the selected-line pattern
    bool glass = false;           // the selected faces (or, with none selected, all) drawn as glass
    cli::PixelFormat format = cli::PixelFormat::k24;
    bool steady = false;  // the camera framed on every animation frame, so playback holds still
};

struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // any two opposite corners, in pixels
};

enum class SelectMode { kReplace, kAdd, kToggle };

class Document {
public:
    // The model as the command prepared it (imported, frame taken, tools run); `texture`
    // replaces every texture as --texture does.
    explicit Document(cli::PreparedModel prepared, std::optional<std::filesystem::path> texture = std::nullopt);

    // What `vexo info --json` says, and the tools, the undo and redo lists, the revision.
    nlohmann::ordered_json Info() const;

    // Draws the view; false with `error` set when `view.frame` does not exist.
    bool Draw(const ViewParams& view, cli::Image& image, std::string& error);

    // The face visible at pixel (x, y) of the view, with its record, points and texture face;
    // {"face": -1} where the background shows.
    nlohmann::ordered_json Pick(const ViewParams& view, int x, int y, std::string& error);

    // Selects the points drawn inside `area` (a point's pixel rounded as drawn); returns the
    // number of points selected afterwards, or -1 with `error` set.
    int Select(const ViewParams& view, const Rect& area, SelectMode mode, std::string& error);

    // Runs tool `name` on the model. `typed` holds the text of each dialog field the user
    // entered; without it a tool that shows a dialog is stopped at the dialog, which comes
    // back as a form ("status": "dialog"). Otherwise "done" or "failed", with the notices the
    // tool showed. A failed run leaves the model as it was.
    nlohmann::ordered_json RunTool(const std::string& name, const std::optional<std::map<int, std::string>>& typed);

    bool Undo();
    bool Redo();

    // The formats Export writes: {"format", "label"} each.
    static nlohmann::ordered_json ExportFormats();
    // Writes the model in `format` (a row of ExportFormats) into a folder of this document's
    // own; the files written, the model's file first: {"files": [{"name", "size"}]}, or
    // {"error"}. Each export replaces the one before.
    nlohmann::ordered_json Export(const std::string& format);
    // File `index` of the last export; empty when there is none.
    std::filesystem::path Exported(std::size_t index) const;

    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Changes whenever the model does (tool runs, undo, redo, selection, frame).
    std::uint64_t revision() const noexcept { return revision_; }

    const host::Tables& tables() const noexcept { return prepared_.model(); }
    const std::filesystem::path& file() const noexcept { return prepared_.file; }

private:
    struct Snapshot {
        host::Tables tables;
        int frame;
    };

    bool ApplyFrame(int frame, std::string& error);
    bool AnimationsFit() const;
    void ReloadTextures();
    void Restore(const Snapshot& s);
    cli::RenderSettings Settings(const ViewParams& view) const;
    std::shared_ptr<const std::vector<PointRecord>> AllFrames() const;

    host::Model& model() { return prepared_.session->model(); }

    cli::PreparedModel prepared_;
    std::optional<std::filesystem::path> forced_texture_;
    cli::TextureSet textures_;
    std::vector<std::string> texture_notes_;
    std::vector<Snapshot> undo_, redo_;
    std::vector<std::string> undo_labels_, redo_labels_;
    mutable std::shared_ptr<const std::vector<PointRecord>> all_frames_;  // every frame's points, for steady views
    std::filesystem::path export_folder_;  // created by the first export, removed with the document
    std::vector<std::filesystem::path> exported_;
    int frame_ = -1;  // the animation frame the points hold; -1 as imported
    std::uint64_t revision_ = 1;
};

// The icon kind of a message box style: "error", "question", "warning", "information" or "none".
std::string IconKind(unsigned style);

}  // namespace vexo::view
