// What the address bar makes of typed text, and which pages count as this machine's.
#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "workspace/browser_page/address.h"

namespace {

using namespace workspace::browser_page;

// The typed text is trimmed first, and then its form decides the result. A scheme keeps it as
// typed, a path becomes a file URL, a loopback or numeric address gets http, a dotted name gets
// https, and the rest becomes a search. A port that is no number does not turn a dotted name into
// a search, but a name ending in its only dot does.
TEST(BrowserAddressTest, TypedTextBecomesOneUrl) {
  test_support::ScopedEnv env;
  // The "~" case expands against HOME, so it is fixed here to keep the expected URL the same on
  // every machine.
  env.set("HOME", "/home/u");
  const std::pair<const char*, const char*> cases[] = {
      {"  HTTPS://Example.com/A  ", "HTTPS://Example.com/A"},
      {"about:", "about:"},
      {"data:text/plain,hi", "data:text/plain,hi"},
      {"view-source:https://x.org", "view-source:https://x.org"},
      {"/tmp/a b.html", "file:///tmp/a%20b.html"},
      {"~/proj/index.html", "file:///home/u/proj/index.html"},
      {"localhost:3000", "http://localhost:3000"},
      {"127.0.0.1:8080/app", "http://127.0.0.1:8080/app"},
      {"[::1]:4200", "http://[::1]:4200"},
      {"192.168.1.20:8000", "http://192.168.1.20:8000"},
      {"Example.com/Path?q=1", "https://Example.com/Path?q=1"},
      {"example.com:abc", "https://example.com:abc"},
      {"word", "https://duckduckgo.com/?q=word"},
      {"name.", "https://duckduckgo.com/?q=name."},
      {"[2001:db8::1]", "https://duckduckgo.com/?q=%5B2001%3Adb8%3A%3A1%5D"},
      {"example.com is down", "https://duckduckgo.com/?q=example.com+is+down"},
      {"a+b & c", "https://duckduckgo.com/?q=a%2Bb+%26+c"},
      {"\xc3\xa9", "https://duckduckgo.com/?q=%C3%A9"},
  };
  for (const auto& [typed, url] : cases) EXPECT_EQ(address_to_url(typed), url) << typed;
  // The last three bytes are U+3000, the ideographic space, so blank text is more than ASCII
  // spaces and gives no URL.
  EXPECT_FALSE(address_to_url(" \t\xe3\x80\x80"));
}

TEST(BrowserAddressTest, OnlyLoopbackHostsAreLocal) {
  const std::pair<const char*, bool> cases[] = {
      {"http://app.localhost:5173/", true}, {"https://127.0.0.1/", true},
      {"http://0.0.0.0:3000", true},        {"http://[::1]:4200/x", true},
      {"http://127.evil.example/", false},  {"http://127.0.0.1.evil.example/", false},
      {"http://192.168.1.20/", false},      {"file:///tmp/x.html", false},
      {"HTTP://127.0.0.1/", false},         {"http://localhost.evil.example/", false},
  };
  for (const auto& [url, local] : cases) EXPECT_EQ(is_local_url(url), local) << url;
  // 65535 is the highest port, so 65536 is not taken as one and the text stays whole.
  EXPECT_EQ(strip_port("host:65536"), "host:65536");
  EXPECT_EQ(strip_port("host:+80"), "host");
}

}  // namespace
