// The manifest of an extension: "extension.toml" at the top of its folder, read into a
// `Manifest` with defaults filled in and its id checked. Nothing here writes anything.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/result.h"

namespace extensions {

// The icon set a manifest describes; icon names are file names without ".svg".
struct IconsManifest {
  std::string directory = "icons";
  std::string open_suffix = "_open";
  std::string file = "file";
  std::string folder = "folder";
  std::unordered_map<std::string, std::string> file_names;
  std::unordered_map<std::string, std::string> file_extensions;
  std::unordered_map<std::string, std::string> folder_names;
};

// What "extension.toml" says about an extension.
struct Manifest {
  std::string id;
  std::string name;
  std::string version;
  std::string description;
  std::vector<std::string> authors;
  std::optional<IconsManifest> icons;
};

// Reads the manifest of the folder `dir`; the message is a sentence for the user.
Result<Manifest> read_manifest(const std::filesystem::path& dir);

// Reads a manifest's text; the message is the reader's ("TOML parse error at line ...").
Result<Manifest> parse_manifest(std::string_view text);

}  // namespace extensions
