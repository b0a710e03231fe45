// Document names as language servers use them: "file://" URIs with "/" separators and
// percent-encoding. Every URI the client sends is made by `path_to_uri` and every URI
// it receives goes through `uri_to_path`, so a path that makes the round trip compares
// equal to itself. Pure text functions; the file system is never touched.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lsp {

// "file://" and the path with every byte other than ASCII letters, digits and
// "-._~/:" written as "%XX". A relative path gets a leading "/". Bytes of the path
// that are not valid UTF-8 become U+FFFD first.
std::string path_to_uri(const std::filesystem::path& path);

// The path of a "file://" URI: any host is dropped, "%XX" escapes are decoded (a "%"
// without two hex digits stays as it is), and the result must be valid UTF-8. None for
// other schemes, a URI without a path, or escapes that decode to invalid UTF-8.
std::optional<std::filesystem::path> uri_to_path(std::string_view uri);

}  // namespace lsp
