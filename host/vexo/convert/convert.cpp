/*
 * Chooses a writer by the extension of the output path, builds the contents of all output files in
 * memory and only then puts them on disk. JSON is written straight from the model's tables, while
 * the other formats share one ExportMesh, whose counts go into the report. A single format table
 * drives the lookup, the check offered to callers and the list in messages, so the three agree. An
 * error from a writer returns before the first file is replaced.
 */
#include "convert.hpp"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "mesh_writers.hpp"
#include "model_json.hpp"
#include "utf8.hpp"
#include "vexo_common/cp1251.hpp"
#include "vexo_png/replace_file.hpp"

namespace vexo::convert {

namespace {

enum class Format { kGlb, kGltf, kObj, kPly, kStl, kJson };

struct FormatRow {
    const char* extension;
    Format format;
};

// Extensions are lower case with their dot, because FormatOf lowers the path's extension before
// comparing. A new format needs a row here and a case in Convert's switch.
constexpr FormatRow kFormats[] = {
    {".glb", Format::kGlb}, {".gltf", Format::kGltf}, {".obj", Format::kObj},
    {".ply", Format::kPly}, {".stl", Format::kStl},   {".json", Format::kJson},
};

const FormatRow* FormatOf(const std::filesystem::path& out) {
    std::string ext = out.extension().string();
    // The cast to unsigned char is required: tolower is undefined for negative values, which bytes
    // above 127 have where char is signed.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const FormatRow& row : kFormats) {
        if (ext == row.extension) return &row;
    }
    return nullptr;
}

bool IsUtf8(std::string_view text) {
    char32_t c = 0;
    // Steps by the length DecodeUtf8 returns, where 0 means no valid sequence starts at i. Empty
    // text counts as UTF-8.
    for (std::size_t i = 0, len = 0; i < text.size(); i += len) {
        if ((len = DecodeUtf8(text, i, c)) == 0) return false;
    }
    return true;
}

}  // namespace

std::string ModelName(const std::filesystem::path& file) {
    const std::string stem = file.stem().string();
    // A stem of the single byte 0xCF is not valid UTF-8, so it is read as Windows-1251 and becomes
    // the Cyrillic letter "П".
    return IsUtf8(stem) ? stem : Cp1251ToUtf8(stem);
}

std::string WritableExtensions() {
    std::string list;
    for (const FormatRow& row : kFormats) list += (list.empty() ? "" : ", ") + std::string(row.extension);
    return list;
}

bool CanWrite(const std::filesystem::path& out) { return FormatOf(out) != nullptr; }

std::string Convert(const ConvertInput& input, const std::filesystem::path& out, ConvertReport& report) {
    const FormatRow* row = FormatOf(out);
    if (row == nullptr) return "cannot write \"" + out.extension().string() + "\" files (formats: " + WritableExtensions() + ")";
    std::vector<OutputFile> files;
    std::string error;
    if (row->format == Format::kJson) {
        std::ostringstream text;
        WriteModelJson(input.model, text);
        files.push_back({out, std::move(text).str()});
    } else {
        const ExportMesh mesh = BuildExportMesh(input);
        report.triangles = mesh.triangles;
        report.skipped = mesh.skipped;
        std::string bytes;
        switch (row->format) {
            case Format::kGlb:
            case Format::kGltf: error = WriteGltf(input, mesh, row->format == Format::kGlb, bytes, report.notes); break;
            case Format::kObj: error = WriteObj(input, mesh, out, files); break;
            case Format::kPly: error = WritePly(mesh, bytes); break;
            case Format::kStl: error = WriteStl(mesh, bytes); break;
            case Format::kJson: break;
        }
        // WriteObj fills `files` itself, since it may produce several; the other mesh writers only
        // return bytes.
        if (row->format != Format::kObj) files.push_back({out, std::move(bytes)});
        const bool animated = row->format == Format::kGlb || row->format == Format::kGltf;
        if (!animated && input.model.animations.size() > 0) {
            report.notes.push_back("the animations are not written: only .glb, .gltf and .json hold them");
        }
    }
    if (!error.empty()) return error;
    // The file named first, then what it refers to.
    std::stable_partition(files.begin(), files.end(), [&](const OutputFile& f) { return f.path == out; });
    for (const OutputFile& f : files) {
        // Stops at the first failure; `report.written` then holds just the files replaced until
        // then.
        if (std::string failed = files::ReplaceFile(f.path.string(), f.bytes); !failed.empty()) return failed;
        report.written.push_back(f.path);
    }
    return {};
}

}  // namespace vexo::convert
