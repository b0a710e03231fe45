// Where an extension is installed from: a GitHub repository (owner, repository, an
// optional branch, tag or commit) or a folder on disk, read from what the user typed, a
// catalogue entry or an installed extension's ".source", and written back as that text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace workspace::extensions_page {

// An extension's origin.
struct ExtensionSource {
  struct GitHub {
    std::string owner;
    std::string repo;
    std::optional<std::string> ref;
    bool operator==(const GitHub&) const = default;
  };
  struct Local {
    std::filesystem::path path;
    bool operator==(const Local&) const = default;
  };
  std::variant<GitHub, Local> value;
  bool operator==(const ExtensionSource&) const = default;

  // "owner/repo", "owner/repo@ref", a GitHub link (with "/tree/ref"), or a folder
  // starting with "/", "." or "~/"; none for anything else.
  static std::optional<ExtensionSource> parse(std::string_view text);
  // The text that `parse` reads back: "owner/repo[@ref]" or the folder path.
  std::string to_source_text() const;
};

// Not empty, and only ASCII letters, digits, "-", "_" and ".".
bool is_github_name(std::string_view name);

}  // namespace workspace::extensions_page
