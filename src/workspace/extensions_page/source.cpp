/*
 * Turns typed or stored text into an extension's origin and back. Parsing trims the text and tries
 * the folder forms first; what is left is cut down from a link to owner, repository and ref, and
 * both names are checked before a GitHub source is returned. Text that fits neither form gives
 * nullopt, not an error.
 */
#include "workspace/extensions_page/source.h"

#include <algorithm>

#include "platform/dirs.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace workspace::extensions_page {

namespace {

constexpr std::string_view kGitHubHost = "github.com";

std::optional<ExtensionSource> local_folder(std::string_view text) {
  if (text.starts_with("/") || text.starts_with("."))
    return ExtensionSource{ExtensionSource::Local{std::filesystem::path(text)}};
  // With home "/home/u", "~/ext" becomes "/home/u/ext" and "~/" alone becomes "/home/u". An
  // unknown home directory gives nullopt.
  if (text.starts_with("~/")) {
    auto home = platform::home_dir();
    if (!home) return std::nullopt;
    std::string_view rest = text.substr(2);
    return ExtensionSource{ExtensionSource::Local{rest.empty() ? *home : *home / rest}};
  }
  return std::nullopt;
}

}  // namespace

bool is_github_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  });
}

std::optional<ExtensionSource> ExtensionSource::parse(std::string_view input) {
  std::string_view text = text::trim(input);
  if (text.empty()) return std::nullopt;
  // Tested before the GitHub form, so "./a/b" is a folder and never an owner named ".".
  if (text.starts_with("/") || text.starts_with(".") || text.starts_with("~/"))
    return local_folder(text);
  if (text.starts_with("https://"))
    text.remove_prefix(8);
  else if (text.starts_with("http://"))
    text.remove_prefix(7);
  // The slash is required so that a longer first segment, such as "github.community", is not cut
  // short.
  if (text.starts_with(kGitHubHost) && text.substr(kGitHubHost.size()).starts_with("/"))
    text.remove_prefix(kGitHubHost.size() + 1);

  std::optional<std::string> at_ref;
  // Split off before looking for slashes, so a ref may contain them: "o/r@feature/x" gives the ref
  // "feature/x".
  if (size_t at = text.find('@'); at != std::string_view::npos) {
    at_ref = std::string(text.substr(at + 1));
    text = text.substr(0, at);
  }
  while (text.ends_with("/")) text.remove_suffix(1);
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view owner = text.substr(0, slash);
  std::string_view rest = text.substr(slash + 1);
  const size_t end = rest.find('/');
  // When there is no second slash, end is npos and substr takes the whole rest.
  std::string_view repo = rest.substr(0, end);
  while (repo.ends_with(".git")) repo.remove_suffix(4);

  std::optional<std::string> tree_ref;
  if (end != std::string_view::npos) {
    std::string_view after = rest.substr(end + 1);
    if (!after.starts_with("tree/") || after.size() == 5) return std::nullopt;
    after.remove_prefix(5);
    tree_ref = std::string(after.substr(0, after.find('/')));
  }
  if (!is_github_name(owner) || !is_github_name(repo)) return std::nullopt;
  // A ref given with "@" wins over one from "/tree/".
  return ExtensionSource{GitHub{std::string(owner), std::string(repo), at_ref ? at_ref : tree_ref}};
}

// A "~/" folder was expanded by parse, so it is written as the full path.
std::string ExtensionSource::to_source_text() const {
  if (const auto* gh = std::get_if<GitHub>(&value))
    return gh->owner + "/" + gh->repo + (gh->ref ? "@" + *gh->ref : std::string());
  return text::to_utf8_lossy(std::get<Local>(value).path.string());
}

}  // namespace workspace::extensions_page
