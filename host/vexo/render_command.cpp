// vexo render MODEL -o OUT.png: the prepared model drawn with Vexo_Main into a PNG file, or
// into a numbered PNG file per frame or view of a sequence, drawn on several threads.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cctype>
#include <iostream>
#include <mutex>
#include <thread>

#include "subcommands.hpp"
#include "vexo_common/cp1251.hpp"
#include "vexo_png/png_writer.hpp"

namespace vexo::cli {

namespace {

// Renders a prepared model to one PNG, or to a numbered set of PNGs for a range of frames, a named
// animation or a turntable. RenderModel settles every conflict between options before it loads the
// model, then draws one picture itself or hands over to RenderSequence. That function lists the
// shots, fixes a framing common to all of them, names the files and lets threads take shots from a
// shared counter. Failures inside a thread are kept per shot and raised only after all threads
// have joined.
bool HasExtension(const std::string& path, const char* extension) {
    std::string ext = std::filesystem::path(path).extension().string();
    // tolower is defined only for unsigned char values and EOF, so a negative char, as in a
    // non-ASCII name, must be converted first.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == extension;
}

// One picture to draw: the points (a frame's, or the model's), the view and the file.
struct Shot {
    int frame = -1;  // animation frame, -1 for the model's points as they are
    float yaw = 0;
    // Filled in once all shots are listed, because the width of the number depends on their count.
    std::string file;
};

std::string Summary(const std::string& written, const Image& image, const RenderStats& stats) {
    std::string line = "wrote " + written + " (" + std::to_string(image.width) + 'x' + std::to_string(image.height) +
                       "): " + std::to_string(stats.drawn) + " faces drawn, " + std::to_string(stats.textured) +
                       " textured";
    if (stats.skipped > 0) line += ", " + std::to_string(stats.skipped) + " skipped (corner outside the point table)";
    return line;
}

void Write(const std::string& file, const Image& image, bool fast) {
    // An empty string back from the writer means success. The stride is passed along because rows
    // of odd width carry a padding byte: 641 pixels take 1923 bytes, stored as 1924.
    const std::string written =
        png::write_bgr24(file, image.width, image.height, reinterpret_cast<const unsigned char*>(image.bgr.data()),
                         image.stride, fast ? png::Compression::kFast : png::Compression::kSmall);
    // The writer's message names the file already.
    if (!written.empty()) Fail(written);
}

// The frames of the sequence the options ask for: a range or one animation's frames.
std::vector<int> SequenceFrames(const Options& o, const host::Model& model) {
    // Frames are numbered through all animations, and first is the number at which the current one
    // starts. With animations of 10 and 5 frames, the second covers frames 10 to 14.
    long long total = 0, first = 0;
    std::vector<int> frames;
    std::string names;
    for (const auto& a : model.animations.records()) {
        // strnlen bounds the read to the array, since a name that fills it has no terminating
        // zero. The conversion to UTF-8 comes before the comparison and the messages.
        const std::string name = Cp1251ToUtf8(std::string(a.name, strnlen(a.name, sizeof a.name)));
        // The test for an empty list makes the first match with frames win; later animations of
        // the same name are ignored.
        if (o.animation && frames.empty() && EqualIgnoringCase(name, *o.animation)) {
            for (int k = 0; k < a.frame_count; ++k) frames.push_back(static_cast<int>(first + k));
        }
        names += (names.empty() ? "" : ", ") + name;
        first += a.frame_count;
        total += a.frame_count;
    }
    if (o.animation) {
        if (frames.empty()) {
            Fail("no animation \"" + *o.animation + "\" in the model (animations: " + (names.empty() ? "none" : names) +
                 ")");
        }
        return frames;
    }
    const auto [a, b] = *o.frames;
    // Testing the last frame is enough, as ParseRange has already made sure that 0 <= a <= b. With
    // 15 frames in all, "10-15" fails and "10-14" passes.
    if (b >= total) {
        Fail("--frames " + std::to_string(a) + "-" + std::to_string(b) + ": the model has " + std::to_string(total) +
             " animation frames" + (total > 0 ? " (0 to " + std::to_string(total - 1) + ")" : std::string()));
    }
    for (int f = a; f <= b; ++f) frames.push_back(f);
    return frames;
}

// OUT.png -> OUT-0007.png: the number at least four digits wide, all alike.
std::string Numbered(const std::string& output, std::size_t index, std::size_t count) {
    std::string digits = std::to_string(index);
    // Sized for the highest index, so the subtraction below cannot go negative: 20 pictures use 4
    // digits, 10001 pictures use 5.
    const std::size_t width = std::max<std::size_t>(4, std::to_string(count - 1).size());
    digits.insert(0, width - digits.size(), '0');
    // Relies on the output ending in a four-character extension, which RenderModel has checked;
    // its letter case is kept.
    return output.substr(0, output.size() - 4) + "-" + digits + output.substr(output.size() - 4);
}

// A bar on standard error, redrawn as pictures are done, when that is a terminal.
class Progress {
public:
    // isatty speaks only for the process's standard error, so the stream must also be std::cerr
    // itself.
    Progress(std::ostream& err, std::size_t total)
        : err_(err), total_(total), shown_(&err == &std::cerr && ::isatty(STDERR_FILENO) == 1) {}
    void Done() {
        // Held over both the count and the drawing, so that bars from different threads neither
        // mix nor run backwards.
        const std::lock_guard<std::mutex> hold(lock_);
        ++done_;
        if (!shown_) return;
        constexpr std::size_t kWidth = 40;
        // Whole-number division: 3 of 8 pictures fill 15 of the 40 cells.
        const std::size_t filled = kWidth * done_ / total_;
        err_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] " << done_ << '/'
             << total_ << (done_ == total_ ? "\n" : "") << std::flush;
    }

private:
    std::ostream& err_;
    std::size_t total_, done_ = 0;
    bool shown_;
    std::mutex lock_;
};

int RenderSequence(const Context& context, const PreparedModel& prepared, const TextureSet& textures,
                   const std::string& output) {
    const Options& o = context.options;
    const host::Model& model = prepared.model();
    std::vector<Shot> shots;
    RenderSettings settings = o.render;
    if (o.turntable) {
        for (int k = 0; k < *o.turntable; ++k) {
            // The first view is at the --yaw angle and the last stops one step short of a full
            // turn: 8 views lie 45 degrees apart, up to 315, so none repeats the first.
            const float yaw = o.render.yaw_degrees + 360.0f * static_cast<float>(k) / static_cast<float>(*o.turntable);
            shots.push_back(Shot{-1, yaw, {}});
            // The camera fit takes the smallest scale that any of these yaws needs, so the model
            // keeps one scale through the turn.
            settings.framing_yaws.push_back(yaw);
        }
    } else {
        // One camera for the whole sequence: framed on the points of every frame.
        auto framing = std::make_shared<std::vector<PointRecord>>();
        std::vector<PointRecord> points;
        std::string error;
        for (const int frame : SequenceFrames(o, model)) {
            if (!FramePoints(model, frame, points, error)) Fail(error);
            framing->insert(framing->end(), points.begin(), points.end());
            shots.push_back(Shot{frame, o.render.yaw_degrees, {}});
        }
        settings.framing = std::move(framing);
    }
    // Numbers count from 0 within the sequence, not by the model's frames: --frames 10-12 writes
    // 0000 to 0002.
    for (std::size_t i = 0; i < shots.size(); ++i) shots[i].file = Numbered(output, i, shots.size());

    // Pictures are independent; each thread draws into its own buffers from its own copy of
    // the tables, so the files are the same whatever the number of threads.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>(o.jobs > 0 ? static_cast<unsigned>(o.jobs) : cores, shots.size());
    // One slot per shot, written only by the thread that drew the shot's index and read after the
    // joins, so neither list needs a lock.
    std::vector<std::string> errors(shots.size());
    std::vector<RenderStats> stats(shots.size());
    std::atomic<std::size_t> next{0};
    Progress progress(context.err, shots.size());
    auto work = [&] {
        // A private copy per thread, because FramePoints overwrites its points for each animation
        // frame.
        host::Tables frame = model;
        // The atomic increment hands each index to exactly one thread, and a thread that finishes
        // early simply takes the next.
        for (std::size_t i = next++; i < shots.size(); i = next++) {
            // An exception leaving a thread's function would end the whole process, so each one is
            // turned into text here.
            try {
                std::string error;
                if (shots[i].frame >= 0 && !FramePoints(model, shots[i].frame, frame.points, error)) {
                    Fail(shots[i].file + ": " + error);
                }
                RenderSettings view = settings;
                view.yaw_degrees = shots[i].yaw;
                const Image image = Render(frame, textures, view, stats[i]);
                if (stats[i].drawn == 0) {
                    Fail(shots[i].file + ": none of the " + std::to_string(stats[i].faces) + " faces could be drawn");
                }
                Write(shots[i].file, image, o.fast_png);
            } catch (const Failure& f) {
                errors[i] = f.message;
            } catch (const std::exception& e) {
                errors[i] = shots[i].file + ": " + e.what();
            }
            progress.Done();
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread does a share of the work itself; with one thread the
    // pool stays empty.
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    for (std::size_t i = 0; i < shots.size(); ++i) {
        // Reports the first failure in shot order, whichever thread finished first. The other
        // shots have been attempted by then, and the files that were written remain.
        if (!errors[i].empty()) Fail(errors[i]);
    }
    context.out << "wrote " << shots.size() << " pictures " << shots.front().file << " to " << shots.back().file << " ("
                << settings.width << 'x' << settings.height << ") on " << threads << " thread"
                << (threads == 1 ? "" : "s") << '\n';
    return 0;
}

}  // namespace

int RenderModel(const Context& context) {
    const Options& o = context.options;
    const std::filesystem::path file = SingleModel(context, "render");
    if (!o.output) FailUsage("render needs an output file: -o OUT.png");
    const std::string output = o.output->string();
    const bool to_stdout = output == "-";
    if (!to_stdout && !HasExtension(output, ".png")) {
        FailUsage("render writes PNG files only: " + output + " does not end in .png (\"-o -\" writes to standard output)");
    }
    // At most one of the three may be set, which RenderSequence relies on when it picks a
    // turntable, an animation or else a range.
    const int sequences = (o.frames ? 1 : 0) + (o.animation ? 1 : 0) + (o.turntable ? 1 : 0);
    if (sequences > 1) FailUsage("--frames, --animation and --turntable make different sequences: choose one");
    if (sequences == 1) {
        if (to_stdout) FailUsage("a sequence is written to numbered files, not to standard output");
        // A turntable is exempt here and below: it circles one fixed set of points, so a chosen
        // frame or tool changes still show.
        if (o.frame && !o.turntable) FailUsage("--frame picks one frame; a sequence of frames has its own");
        if (!o.tools.empty() && !o.turntable) {
            FailUsage("--tool cannot be combined with --frames or --animation: frames replace the points the tools "
                      "change");
        }
    }
    const PreparedModel prepared = PrepareModel(context, file);
    const host::Model& model = prepared.model();
    if (model.faces.empty()) {
        Fail(file.string() + ": " + (prepared.damage.empty() ? std::string() : prepared.damage + "; ") +
             "the model has no faces to draw");
    }

    std::vector<std::string> notes;
    const TextureSet textures = LoadTextures(context, prepared, notes);
    // Notes go to the error stream, which keeps them out of a picture written to standard output.
    for (const auto& note : notes) context.err << "vexo: note: " << note << '\n';
    if (sequences == 1) return RenderSequence(context, prepared, textures, output);

    RenderStats stats;
    const Image image = Render(model, textures, o.render, stats);
    // Render returns a plain background when nothing can be drawn, so this check comes before the
    // file is written.
    if (stats.drawn == 0) Fail("none of the " + std::to_string(stats.faces) + " faces could be drawn");
    Write(output, image, o.fast_png);
    // With the picture on standard output, the summary goes with the messages.
    (to_stdout ? context.err : context.out) << Summary(to_stdout ? "standard output" : output, image, stats) << '\n';
    return 0;
}

}  // namespace vexo::cli
