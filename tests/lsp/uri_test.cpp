/*
 * Pins the two conversions between file system paths and file URIs. One table checks encoding,
 * which gives a URI for each listed path, and one checks decoding, which may give no path at all.
 * The last test feeds one conversion into the other.
 */
#include "lsp/uri.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(LspUri, PathsBecomePercentEncodedFileUris) {
  struct Case {
    std::string path;
    std::string uri;
  };
  // The byte FF is not valid UTF-8, so it turns into U+FFFD, whose bytes EF BF BD are then
  // escaped; that path can't be recovered from its URI.
  const Case cases[] = {
      {"/home/me/My Project/main.rs", "file:///home/me/My%20Project/main.rs"},
      {"/src/a+b#c?d%e.txt", "file:///src/a%2Bb%23c%3Fd%25e.txt"},
      {"/tmp/caf\xC3\xA9.py", "file:///tmp/caf%C3%A9.py"},
      {"/keep/-._~:/ok", "file:///keep/-._~:/ok"},
      {"/odd\\name", "file:///odd%5Cname"},
      {"relative/x.c", "file:///relative/x.c"},
      {"", "file:///"},
      {"/bad\xFFname", "file:///bad%EF%BF%BDname"},
  };
  for (const Case& c : cases) EXPECT_EQ(lsp::path_to_uri(fs::path(c.path)), c.uri) << c.path;
}

TEST(LspUri, UrisDecodeToPaths) {
  struct Case {
    std::string uri;
    std::optional<std::string> path;
  };
  // A percent sign without two hex digits after it stays literal, as in "/x/50%".
  const Case cases[] = {
      {"file:///home/me/My%20Project/main.rs", "/home/me/My Project/main.rs"},
      {"file:///tmp/caf%c3%a9.py", "/tmp/caf\xC3\xA9.py"},
      {"file://server/share/a.txt", "/share/a.txt"},
      {"file:///x/50%", "/x/50%"},
      {"file:///x/%zz", "/x/%zz"},
      {"file:///x/%\xC3\xA9", "/x/%\xC3\xA9"},
      {"file:///x/%2", "/x/%2"},
      {"file:///a?b#c", "/a?b#c"},
      {"file:///x/%FF", std::nullopt},
      {"http:///x", std::nullopt},
      {"FILE:///x", std::nullopt},
      {"file://host", std::nullopt},
  };
  for (const Case& c : cases) {
    auto path = lsp::uri_to_path(c.uri);
    if (c.path) {
      ASSERT_TRUE(path) << c.uri;
      EXPECT_EQ(path->native(), *c.path) << c.uri;
    } else {
      EXPECT_FALSE(path) << c.uri;
    }
  }
}

TEST(LspUri, ARoundTripComparesEqualAsAPath) {
  // The "%41" must come back as three characters; with its percent sign left unescaped it would
  // decode to "A".
  for (std::string p : {"/home/me/My Project/ü ß/%41.rs", "/a/b c/d+e", "/"}) {
    auto back = lsp::uri_to_path(lsp::path_to_uri(p));
    ASSERT_TRUE(back) << p;
    EXPECT_EQ(*back, fs::path(p));
  }
}

}  // namespace
