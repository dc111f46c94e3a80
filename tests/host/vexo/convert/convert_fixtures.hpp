// What the conversion tests share: the models to convert (the bundled samples and the
// corpus of Debian's assimp-testmodels) imported through the built plug-ins.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vexo_test/harness.hpp"

namespace vexo::test::convert {

namespace fs = std::filesystem;

inline std::string LowerExtension(const fs::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The importer deliverable for a model file, or "" for a file no importer reads.
inline std::string ImporterFor(const fs::path& file) {
    const std::string ext = LowerExtension(file);
    if (ext == ".3ds") return "Import3DS";
    if (ext == ".md2") return "ImportMD2";
    if (ext == ".bvn") return "ImportBorvin";
    return "";
}

// Every model file of `folder` that an importer reads, sorted.
inline std::vector<fs::path> ModelsIn(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file() && !ImporterFor(it->path()).empty()) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

inline std::vector<fs::path> SampleModels() { return ModelsIn(fs::path(VEXO_SOURCE_DIR) / "samples"); }

// The 3DS and MD2 models of assimp-testmodels; empty where the package is missing.
inline std::vector<fs::path> CorpusModels() {
    const fs::path root = "/usr/share/assimp/models";
    std::vector<fs::path> out = ModelsIn(root / "3DS");
    for (const auto& p : ModelsIn(root / "MD2")) out.push_back(p);
    return out;
}

// A model imported through its plug-in; the session keeps the plug-in and the model.
inline std::unique_ptr<Session> Import(const fs::path& file) {
    auto session = std::make_unique<Session>(ImporterFor(file));
    if (!session->loaded()) return nullptr;
    const std::string path = file.string();
    const RunResult run = session->Run(path.c_str());
    EXPECT_EQ(run.result, 1) << "import of " << path;
    return run.result == 1 ? std::move(session) : nullptr;
}

}  // namespace vexo::test::convert
