// Opening files as text. `read_text_file` is the one way any part of the editor (tabs,
// reload from disk, the palette, the agent's tools) turns a file into text: it refuses
// what an editor must not load, each with a sentence the user can act on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "core/result.h"

namespace platform {

// Files larger than this are not opened as text.
inline constexpr size_t kMaxTextFileBytes = size_t{8} << 20;
// How much of the start of a file is probed for a NUL byte.
inline constexpr size_t kBinaryProbeBytes = 8000;

// The whole file as UTF-8 text, line endings untouched. Refused: more than 8 MiB ("The
// file is larger than 8 MB."), a NUL byte among the first 8000 bytes ("The file looks
// like a binary file."), invalid UTF-8 ("The file isn't valid UTF-8 text."), anything
// but a regular file ("It is not a regular file."), and every error of the system in the
// system's words ("No such file or directory"). None names the file: the caller does.
Result<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace platform
