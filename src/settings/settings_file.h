// The settings.json format: a strict reader and the exact writer, and what the file holds
// when it was edited by hand.
//
// Read: an object with the records' keys (settings.h; any order, each at most once;
// unknown keys skipped with their values) or an array of the values in record order (at
// most one per record). Any fault (wrong type, out-of-range opacity, duplicated key, a
// byte-order mark, trailing text, invalid UTF-8, an empty text) rejects the whole text.
// Written: one key a line between the braces, two-space indent, keys in record order, no
// final line break; keys of the earlier file that the record does not own are kept
// among them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace settings {

// The settings `text` holds, unclamped; none when it is not valid.
std::optional<Settings> parse_settings(std::string_view text);

// `s` in the written form. Each key of the valid settings text `previous` that the record
// does not own is written back as it was spelled there, after the owned key it followed
// (first when it followed none), so a newer version's option or a note survives.
std::string render_settings(const Settings& s, std::string_view previous = {});

// What settings.json holds now, clamped, when it changed since this process last read or
// wrote it (a hand edit) and is valid; none otherwise.
std::optional<Settings> changed_on_disk();

}  // namespace settings
