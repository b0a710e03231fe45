// Path helpers every part uses when it shows a path to a user or a model, or compares
// paths it got from the system. On Linux only "/" separates: a "\" is an ordinary file
// name character, so `to_slash` leaves it alone and `simplified` has no prefix to drop.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The path as UTF-8 text with "/" separators; bytes that are not valid UTF-8 become
// U+FFFD.
std::string to_slash(const std::filesystem::path& path);

// The path in its plain form. Linux has no verbatim prefix, so this is the path itself.
std::filesystem::path simplified(std::filesystem::path path);

}  // namespace platform
