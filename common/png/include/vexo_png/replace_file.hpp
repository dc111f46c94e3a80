// Writing an output file without following or half-replacing what is at its path.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace vexo::files {

// Writes a file at `path` through `write`, which writes the contents to the stream it is
// given and returns an empty string or what went wrong; "-" hands it standard output.
// Returns an empty string on success, else what went wrong.
//
// The file is written under a new name of its own beside `path` and renamed over it once
// complete, so a failed write leaves an older file intact and nothing at `path` is followed
// or written through: an existing `path` that is not a regular file (a symbolic link, a
// device, a folder) is refused. A replaced file's permissions are kept.
std::string ReplaceFile(const std::string& path, const std::function<std::string(std::FILE*)>& write);

// The same with the whole contents given.
std::string ReplaceFile(const std::string& path, const std::string& bytes);

}  // namespace vexo::files
