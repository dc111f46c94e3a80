// The first step of every import: the file the user chose, read whole and parsed.
//
// A file that cannot be opened, read or held in memory, or that its parser refuses, is
// the file's failure, not the run's: the importer's own message box, result 0, nothing
// sent. Only what happens after a model is in hand (building records, the requests) can
// fail the run with the frame's "error executing dll function".
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <vexo_common/byte_reader.hpp>

#include "vexo_plugin/host_link.hpp"

namespace vexo::import {

// The message box an importer shows for a file it cannot load.
struct LoadFailureBox {
    const char* text;
    const char* caption;
    UINT style;
    HWND owner = nullptr;  // null: no owner window
};

// Reads the file at `path` (null counts as a file that cannot be opened) into `bytes`
// (a std::vector<std::uint8_t> or a FileBytes) and parses it into `model`; true when the
// parser accepts it (its error `none`). Otherwise shows `box` and returns false. `bytes`
// is the caller's, as a model may view into it.
template <class Bytes, class Model, class LoadError>
bool LoadModel(const char* path, Bytes& bytes, Model& model, LoadError (*parse)(std::span<const std::uint8_t>, Model&),
               const LoadFailureBox& box) {
    std::optional<Bytes> read;
    try {
        read = read_whole_file<Bytes>(path);
    } catch (const std::exception&) {
        // Too large to hold: the file cannot be loaded.
    }
    if (read) {
        bytes = std::move(*read);
        if (parse(bytes, model) == LoadError::none) return true;
    }
    plugin::ShowMessage(box.text, box.caption, box.style, box.owner);
    return false;
}

}  // namespace vexo::import
