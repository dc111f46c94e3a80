// The model as JSON: every table of a host model, each record an object with named fields,
// written and read back without loss (the README's "Model files in JSON" describes the
// format). Another program can write or edit a model this way and feed it to vexo.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>

#include "vexo_host/model.hpp"

namespace vexo::convert {

// Writes every table of `model`. Floats are written in their shortest exact form, so
// reading the text back gives the same bits.
void WriteModelJson(const host::Model& model, std::ostream& out);

// Replaces every table of `model` by those of `text`. The animation blocks are allocated
// on the shared heap, as an importer's are, and belong to `model`. On failure returns
// false with `error` saying where and what, and leaves `model` as it was.
bool ReadModelJson(std::span<const std::uint8_t> text, host::Model& model, std::string& error);

// True for a file name that names a model in JSON (".json", any letter case).
bool IsModelJsonFile(const std::filesystem::path& file);

// Reads the file and then as ReadModelJson; `error` names the file.
bool LoadModelJsonFile(const std::filesystem::path& file, host::Model& model, std::string& error);

}  // namespace vexo::convert
