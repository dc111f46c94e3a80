// Every option of the vexo command: which subcommands take it, its usage line, how its
// value is read and where it is stored.
#include "options.hpp"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vexo::cli {

// Turns the words after a subcommand into an Options value, driven by one table. ParseOptions
// walks the arguments in order, splits off "=value" or takes the next argument, and looks the name
// up with FindOption. It then checks the subcommand's bit and calls the entry's apply function,
// which reads the text with the Parse helpers and stores the result. The helpers rely on Fail not
// returning, so the code after a check can assume good input. Entries run left to right, so a
// repeated option replaces its earlier value, except --tool and --glass, which add to a list.
int ParseWholeNumber(const std::string& option, const std::string& text, long long lowest, long long highest) {
    long long value = 0;
    // from_chars skips no spaces and takes no leading plus sign, so " 5" and "+5" are refused. It
    // stops at the first foreign character, which the end test below catches: "12px" stops after
    // "12".
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        Fail(option + " needs a whole number, not \"" + text + "\"");
    }
    // The bounds are tested in long long, so a number too large for int is reported as out of
    // range instead of being cut down by the cast. The cast keeps the value only while callers
    // pass bounds that fit an int.
    if (value < lowest || value > highest) {
        Fail(option + " must be " + std::to_string(lowest) + " to " + std::to_string(highest) + ", not " + text);
    }
    return static_cast<int>(value);
}

float ParseAngle(const std::string& option, const std::string& text) {
    // strtod reports a number out of range through errno but does not clear it on success, so an
    // old error would otherwise reject a good angle.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The empty text needs its own test because strtod then leaves end at the start, which is also
    // the end of the text. strtod also accepts "inf" and "nan", so isfinite turns those away.
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || !std::isfinite(value) ||
        std::fabs(value) > 36000.0) {
        Fail(option + " needs an angle in degrees (-36000 to 36000), not \"" + text + "\"");
    }
    return static_cast<float>(value);
}

namespace {

void ParseSize(const std::string& text, RenderSettings& s) {
    // The first x splits the text: "640x480" gives "640" and "480". A second x stays in the height
    // part, where the whole-number check refuses it, and so is an empty side, as in "640x".
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) Fail("--size needs WIDTHxHEIGHT, such as 640x480, not \"" + text + "\"");
    s.width = ParseWholeNumber("--size width", text.substr(0, x), kMinSide, kMaxSide);
    s.height = ParseWholeNumber("--size height", text.substr(x + 1), kMinSide, kMaxSide);
}

Rgb ParseColour(const std::string& text) {
    const std::string digits = text.starts_with("#") ? text.substr(1) : text;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // Six digits exactly keep the value within 24 bits, and the end test requires each of them to
    // be hexadecimal.
    if (digits.size() != 6 || ec != std::errc() || end != digits.data() + digits.size()) {
        Fail("--background needs a colour RRGGBB in hexadecimal, not \"" + text + "\"");
    }
    // The casts keep the low byte of each shift: 282c34 gives red 0x28 (40), green 0x2c (44) and
    // blue 0x34 (52).
    return Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
               static_cast<std::uint8_t>(value)};
}

constexpr int kMaxFrame = 1 << 24;  // far above any animation a file can hold
constexpr int kMaxViews = 3600;     // a turntable's views, a tenth of a degree apart at most
constexpr int kMaxJobs = 1024;

// "A-B" or "A" as a range of whole numbers from 0 to `highest`, first not above last.
std::pair<int, int> ParseRange(const std::string& option, const std::string& text, int highest) {
    // The search starts at the second character so that a leading minus sign is not taken for the
    // separator. "-5" thus goes whole to ParseWholeNumber and is refused as below 0.
    const std::size_t dash = text.find('-', 1);
    const int first = ParseWholeNumber(option, text.substr(0, dash), 0, highest);
    // A single number is a range of one: "7" gives 7 to 7. "7-" has an empty second part and
    // fails.
    const int last = dash == std::string::npos ? first : ParseWholeNumber(option, text.substr(dash + 1), 0, highest);
    if (last < first) Fail(option + " needs FIRST-LAST with FIRST not above LAST, not " + text);
    return {first, last};
}

std::vector<FaceRange> ParseFaceList(const std::string& text) {
    std::vector<FaceRange> ranges;
    std::size_t start = 0;
    // Equality is let through so that a trailing comma is an error: after "0," start equals the
    // size, the item is empty and ParseRange refuses it. An empty list fails the same way.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The model is not loaded yet, so its face count cannot be the limit here; GlassFaces
        // later cuts the ranges to the faces that exist. "0,4,10-20" becomes 0-0, 4-4 and 10-20.
        const auto [first, last] = ParseRange("--glass", item, std::numeric_limits<int>::max());
        ranges.push_back(FaceRange{first, last});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return ranges;
}

using V = const std::string&;

// A null value name marks a flag, whose function ignores its text. The lambdas capture nothing,
// which lets them convert to the plain function pointers that OptionSpec holds. A new option needs
// only an entry here, as parsing, the subcommand check and the missing-value message all read this
// table.
constexpr OptionSpec kOptions[] = {
    {"--help", "-h", nullptr, kAllCommands, "show this help", [](Options& o, V) { o.help = true; }},
    {"--version", nullptr, nullptr, kAllCommands, "show the version", [](Options& o, V) { o.version = true; }},
    {"--plugins", nullptr, "DIR", kAllCommands, "load the plug-ins of DIR instead of the installed ones",
     [](Options& o, V v) { o.plugins = v; }},
    {"--output", "-o", "FILE", kRender | kConvert, "the file to write (render: - for standard output)",
     [](Options& o, V v) { o.output = v; }},
    {"--size", nullptr, "WxH", kDrawing, "picture size in pixels, each side 1 to 8192 (default 640x480)",
     [](Options& o, V v) { ParseSize(v, o.render); }},
    {"--yaw", nullptr, "DEG", kDrawing, "camera turned about the vertical axis (default 30)",
     [](Options& o, V v) { o.render.yaw_degrees = ParseAngle("--yaw", v); }},
    {"--pitch", nullptr, "DEG", kDrawing, "camera raised above the model (default 20)",
     [](Options& o, V v) { o.render.pitch_degrees = ParseAngle("--pitch", v); }},
    {"--background", nullptr, "RRGGBB", kDrawing, "background colour in hexadecimal (default 282c34)",
     [](Options& o, V v) { o.render.background = ParseColour(v); }},
    {"--texture", nullptr, "FILE", kDrawing,
     "draw every textured face with this image (BMP, PCX, PNG, JPEG or TGA) instead of the model's",
     [](Options& o, V v) { o.texture = v; }},
    {"--compression", nullptr, "small|fast", kRender,
     "PNG compression: small files (default) or several times faster writing of larger ones",
     [](Options& o, V v) {
         if (v != "small" && v != "fast") Fail("--compression is small or fast, not \"" + v + "\"");
         o.fast_png = v == "fast";
     }},
    {"--up", nullptr, "y|z", kDrawing, "the model's vertical axis (default y)",
     [](Options& o, V v) {
         if (v != "y" && v != "z") Fail("--up is y or z, not \"" + v + "\"");
         o.render.up = v[0];
     }},
    {"--format", nullptr, "24|555|565", kDrawing, "draw through the 24-bit (default) or the 16-bit functions",
     [](Options& o, V v) {
         if (v == "24") o.render.format = PixelFormat::k24;
         else if (v == "555") o.render.format = PixelFormat::k555;
         else if (v == "565") o.render.format = PixelFormat::k565;
         else Fail("--format is 24, 555 or 565, not \"" + v + "\"");
     }},
    {"--wire", nullptr, nullptr, kDrawing, "draw every face edge as a line over the picture",
     [](Options& o, V) { o.render.wire = true; }},
    {"--selected", nullptr, nullptr, kDrawing, "draw the edges between selected points in the selected-line pattern",
     [](Options& o, V) { o.render.selected_edges = true; }},
    {"--glass", nullptr, "LIST", kDrawing, "draw these faces (such as 0,4,10-20) with the glass functions",
     [](Options& o, V v) {
         const std::vector<FaceRange> more = ParseFaceList(v);
         // Added to the ranges already given, so several --glass lists combine; a face named twice
         // is just marked twice.
         o.render.glass.insert(o.render.glass.end(), more.begin(), more.end());
     }},
    {"--frames", nullptr, "A-B", kRender, "write animation frames A to B, one numbered PNG each, framed alike",
     [](Options& o, V v) { o.frames = ParseRange("--frames", v, kMaxFrame); }},
    {"--animation", nullptr, "NAME", kRender, "write every frame of the animation NAME, one numbered PNG each",
     [](Options& o, V v) { o.animation = v; }},
    {"--turntable", nullptr, "N", kRender, "write N numbered views around the model, 360/N degrees apart",
     [](Options& o, V v) { o.turntable = ParseWholeNumber("--turntable", v, 1, kMaxViews); }},
    {"--jobs", "-j", "N", kRender, "draw a sequence on N threads (default: one per core)",
     [](Options& o, V v) { o.jobs = ParseWholeNumber("--jobs", v, 1, kMaxJobs); }},
    {"--tool", nullptr, "NAME", kPreparing & ~kRun, "run the tool plug-in NAME on the model (repeatable, in order)",
     [](Options& o, V v) { o.tools.push_back(v); }},
    {"--percent", nullptr, "N", kPreparing, "the soft splitter's smoothing, 0 to 100 (its dialog opens with 50)",
     [](Options& o, V v) { o.percent = ParseWholeNumber("--percent", v, 0, 100); }},
    {"--no-normals", nullptr, nullptr, kPreparing,
     "give the tools no normals computed from the faces when the model has none",
     [](Options& o, V) { o.no_normals = true; }},
    {"--select-all", nullptr, nullptr, kPreparing, "select every point before the tools run",
     [](Options& o, V) { o.select_all = true; }},
    {"--frame", nullptr, "N", kPreparing, "take the points of animation frame N (counted through all animations)",
     [](Options& o, V v) { o.frame = ParseWholeNumber("--frame", v, 0, kMaxFrame); }},
    {"--in", nullptr, "MODEL", kRun, "the model to import (or to run the tool on)",
     [](Options& o, V v) { o.input = v; }},
    {"--dump", nullptr, nullptr, kRun, "print every table instead of the table sizes",
     [](Options& o, V) { o.dump = true; }},
    {"--json", nullptr, nullptr, kInfo, "print the description as JSON", [](Options& o, V) { o.json = true; }},
    {"--port", nullptr, "N", kView, "serve on port N of 127.0.0.1 (default: any free port)",
     [](Options& o, V v) { o.port = ParseWholeNumber("--port", v, 1, 65535); }},
    {"--open", nullptr, nullptr, kView, "open the page in the desktop's browser", [](Options& o, V) { o.open = true; }},
};

// Matches whole names and aliases exactly, with no abbreviations, so "--frame" and "--frames" stay
// distinct. The result points into the static table and stays valid for the whole run; it is null
// for an unknown name.
const OptionSpec* FindOption(const std::string& name) {
    for (const auto& spec : kOptions) {
        if (name == spec.name || (spec.alias != nullptr && name == spec.alias)) return &spec;
    }
    return nullptr;
}

}  // namespace

std::span<const OptionSpec> OptionTable() noexcept { return kOptions; }

Options ParseOptions(Command command, const std::string& command_name, const std::vector<std::string>& args) {
    Options o;
    o.command = command;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A copy, because the "=value" part is cut off it below.
        std::string arg = args[i];
        // A negative number is an argument, not an option.
        const bool negative = arg.size() >= 2 && arg[0] == '-' && std::isdigit(static_cast<unsigned char>(arg[1]));
        // A lone "-" and an empty argument count as positional too, being too short for an option
        // name.
        if (options_ended || arg.size() < 2 || arg[0] != '-' || negative) {
            o.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        std::optional<std::string> value;
        // Only names with two dashes take this form. The first equals sign splits, so
        // "--output=a=b.png" stores "a=b.png". "--size=" yields a value that is present but empty,
        // which is left for the option's own reader to refuse.
        if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        const OptionSpec* spec = FindOption(arg);
        if (spec == nullptr) FailUsage("unknown option " + arg);
        if ((spec->commands & command) == 0) FailUsage(arg + " is not an option of \"" + command_name + "\"");
        if (spec->value != nullptr && !value) {
            if (i + 1 >= args.size()) FailUsage(arg + " needs a value: " + arg + " " + spec->value);
            // The next argument is taken whatever it looks like, which is what lets "--yaw -30"
            // and "-o -" work. Advancing i keeps it from being read again as an argument of its
            // own.
            value = args[++i];
        }
        // Catches "--wire=1"; without this the text would be dropped silently.
        if (spec->value == nullptr && value) FailUsage(arg + " takes no value");
        spec->apply(o, value.value_or(std::string()));
    }
    return o;
}

}  // namespace vexo::cli
