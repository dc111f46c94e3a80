// One model in the reference host and the plug-in runs the vexo command makes on it.
// Every message box a plug-in shows is printed to the error stream in UTF-8 once its run ends.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "catalogue.hpp"
#include "vexo_host/host.hpp"

namespace vexo::cli {

class Session {
public:
    explicit Session(std::ostream& err);

    host::Model& model() noexcept { return host_.model(); }

    // Each run returns false with `error` set when the plug-in fails (ExecFunction 0: the
    // plug-in's name and the text of the last box it showed) or leaves tables that break
    // the invariants between them. The message boxes of the run are printed after it, one
    // line each, but for the one that became the error.
    bool Import(PluginEntry& importer, const std::filesystem::path& file, std::string& error);
    // A tool run in points mode; `percent` is typed into the soft splitter's dialog (without
    // it the dialog is confirmed as it opens).
    bool RunTool(PluginEntry& tool, std::optional<int> percent, std::string& error);
    // A tool run whose dialogs are answered by `script` (the text typed, the button pressed).
    bool RunTool(PluginEntry& tool, const host::DialogScript& script, std::string& error);

    // The log of the last run: its requests, message boxes and dialogs.
    const host::RunResult& last_run() const noexcept { return last_run_; }

    // Replaces the point positions by frame `frame` of the animations, counting frames
    // through all animations in table order. Frame 0 of a model without animations is its
    // points as they are.
    bool SelectFrame(int frame, std::string& error);

    // Sets the selection flag of every point.
    void SelectAll() noexcept;

private:
    bool Check(const PluginEntry& plugin, const host::RunResult& run, std::string& error);

    std::ostream& err_;
    host::Host host_;
    host::RunResult last_run_;
};

// The points of `model` with the positions of animation frame `frame` (counted through all
// animations in table order); frame 0 of a model without animations is its points as they
// are. False with `error` set for a frame that does not exist or a frame block that does
// not fit the point table.
bool FramePoints(const host::Model& model, int frame, std::vector<PointRecord>& points, std::string& error);

// "[caption] text" of a message box in UTF-8; a null caption is the system's "Error".
std::string DescribeBox(const host::MessageBoxCall& box);

}  // namespace vexo::cli
