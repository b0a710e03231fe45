// How the model's path texts become paths inside the project, and how paths are shown
// back to it. Every file tool resolves its arguments here, so nothing the model names
// (by "..", an absolute path or a link on the way) can lead outside the project root.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace ai::tools {

namespace fs = std::filesystem;

// The project root as the file system resolves it (links followed); the root unchanged
// when it cannot be resolved.
fs::path canonical_root(const fs::path& root);

// The model's path text, trimmed, made absolute against the project root, normalised and
// resolved through the links that exist (missing names kept as written). Fails with
// "Can't resolve “…”." (a link loop), "“…” is outside the project." or "“…” points
// outside the project." (a link on the way leads out).
Result<fs::path> resolve_path(const fs::path& root, std::string_view text);

// The model's path text as `resolve_path` takes it before following links: trimmed,
// made absolute against the project root and normalised.
fs::path given_path(const fs::path& root, std::string_view text);

// Where a walk of the project starts: `text` resolved as `resolve_path` does, or the
// canonical root when there is no text or it is blank.
Result<fs::path> walk_start(const fs::path& root, std::optional<std::string_view> text);

// `path` as text with "/" separators, relative to the project root where it lies inside
// it (the root itself is the empty text), else whole.
std::string display_path(const fs::path& root, const fs::path& path);

// True when `path` is `base` or lies under it, compared by whole components.
bool path_within(const fs::path& path, const fs::path& base);

// `path` with "." dropped and ".." applied, by its text alone.
fs::path lexically_normal(const fs::path& path);

// `path` with every existing link followed (a dangling link to where it points), the
// names past the existing part kept as written; none on a link loop.
std::optional<fs::path> resolve_links(const fs::path& absolute_path);

}  // namespace ai::tools
