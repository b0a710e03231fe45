#include "lsp/uri.h"

#include "core/percent_encoding.h"
#include "text/utf8.h"

namespace lsp {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string path_to_uri(const std::filesystem::path& path) {
  std::string text = text::to_utf8_lossy(path.native());
  // The empty test comes first because front() needs a character; an empty path becomes "/".
  if (text.empty() || text.front() != '/') text.insert(text.begin(), '/');
  return "file://" + core::percent_encode(text, "/:");
}

std::optional<std::filesystem::path> uri_to_path(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  std::string_view rest = uri.substr(kScheme.size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view encoded = rest.substr(slash);
  std::string decoded;
  decoded.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    // Both digits must lie inside the text: in "/a%4" the "%" at 2 fails 4 < 4 and is copied as it
    // is.
    if (encoded[i] == '%' && i + 2 < encoded.size()) {
      const int high = hex_value(encoded[i + 1]);
      const int low = hex_value(encoded[i + 2]);
      if (high >= 0 && low >= 0) {
        // "%C3" gives 12 * 16 + 3 = 195, a lone byte that is only valid together with the next.
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    decoded += encoded[i];
  }
  if (!text::is_valid_utf8(decoded)) return std::nullopt;
  return std::filesystem::path(decoded);
}

}  // namespace lsp
