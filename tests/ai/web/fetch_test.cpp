/*
 * Runs fetch_url against small HTTP servers on this machine and checks the text or the error
 * message it gives. The address and sniffing helpers are tested directly; the rest goes through
 * the fixture, whose fetch() adds a path to the server's URL and whose redirect() sets up hops.
 * Since the servers are on a loopback address, tests that aren't about permission pass full
 * access, and the last two tests check when the user is asked and what a refusal stops.
 */
#include "ai/web/fetch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ai/fake_service.h"
#include "ai/web/address.h"

using ai::testing::FakeService;
using namespace ai::web;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

FetchOptions full_access() {
  FetchOptions o;
  o.access = ai::ToolAccess::Full;
  return o;
}

std::string repeat(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

class FetchUrlTest : public ::testing::Test {
 protected:
  Result<std::string> fetch(const std::string& path, uint64_t offset = 0,
                            const FetchOptions& options = full_access()) {
    return fetch_url(service_.url() + path, offset, options);
  }
  void redirect(const std::string& from, const std::string& to) {
    // The handler runs after this helper has returned, so it holds its own copy of `to`. It
    // records the request itself, which makes redirect hops count in service_.requests().
    service_.server().Get(from, [this, to](const httplib::Request& req, httplib::Response& res) {
      service_.record(req);
      res.set_redirect(to);
    });
  }
  FakeService service_;
};

}  // namespace

TEST(FetchAddress, NonPublicRanges) {
  struct Case {
    const char* ip;
    bool non_public;
  };
  const Case cases[] = {
      {"127.0.0.1", true},
      {"127.255.0.9", true},
      {"10.1.2.3", true},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.32.0.1", false},
      {"192.168.1.1", true},
      {"169.254.169.254", true},
      {"100.64.0.1", true},
      {"100.128.0.1", false},
      {"0.0.0.0", true},
      {"8.8.8.8", false},
      {"::1", true},
      {"::", true},
      {"fe80::1", true},
      {"fe80::1%eth0", true},
      {"fc00::1", true},
      {"fd12:3456::1", true},
      {"2001:4860::8888", false},
      {"::ffff:127.0.0.1", true},
      {"::ffff:8.8.8.8", false},
      {"example.com", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_non_public_ip(c.ip), c.non_public) << c.ip;
  }
  EXPECT_TRUE(resolve_host("localhost").non_public);
  // Names under localhost count too, in any letter case and with the trailing dot of a full domain
  // name.
  EXPECT_TRUE(resolve_host("app.LOCALHOST.").non_public);
  EXPECT_TRUE(resolve_host("[::1]").non_public);
  HostAddresses literal = resolve_host("127.0.0.1");
  EXPECT_EQ(literal.addresses, std::vector<std::string>{"127.0.0.1"});
}

TEST(FetchAddress, HtmlSniffing) {
  EXPECT_TRUE(looks_like_html("<!DOCTYPE HTML>x"));
  EXPECT_TRUE(looks_like_html("<!doctype htmlx"));
  EXPECT_TRUE(looks_like_html("<html lang=en>x"));
  // The doctype matches in either case, but the html tag has to be in lower case.
  EXPECT_FALSE(looks_like_html("<HTML lang=en>x"));
  EXPECT_FALSE(looks_like_html("{\"html\": true}"));
}

TEST_F(FetchUrlTest, TextByContentType) {
  struct Case {
    std::string type;
    std::string body;
    std::string expected;
  };
  // The type is matched without regard to case or parameters, and text that isn't HTML is just
  // trimmed. The charset is not applied: in the last case the Latin-1 byte 0xE9 is not valid UTF-8
  // and becomes U+FFFD, the bytes EF BF BD.
  const Case cases[] = {
      {"text/html; charset=utf-8", "<title>T</title><body><p>Hi <b>there</b></p></body>",
       "# T\n\nHi there"},
      {"TEXT/HTML", "<p>x</p>", "x"},
      {"application/xhtml+xml", "<body><h2>y</h2></body>", "## y"},
      {"text/plain", "  plain  \n", "plain"},
      {"application/ld+json", " {\"a\":1} ", "{\"a\":1}"},
      {"image/svg+xml", "<svg/>", "<svg/>"},
      {"application/x-yaml", "a: 1", "a: 1"},
      {"text/html; charset=iso-8859-1", "<p>caf\xE9</p>", "caf\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    FakeService service;
    service.reply("/page", 200, c.body, c.type);
    Result<std::string> text = fetch_url(service.url() + "/page", 0, full_access());
    ASSERT_TRUE(text.ok()) << text.message();
    EXPECT_EQ(*text, c.expected) << c.type;
  }
}

TEST_F(FetchUrlTest, NonTextTypesAreRefused) {
  service_.reply("/logo.png", 200, "\x89PNG", "image/png");
  EXPECT_EQ(
      fetch("/logo.png").message(),
      service_.url() + "/logo.png is image/png, not a page or text, so it can't be read here.");
}

TEST_F(FetchUrlTest, WithoutAContentTypeTheBodyIsSniffed) {
  struct Case {
    std::string body;
    std::string expected;
  };
  // White space before the doctype is skipped. The upper-case <HTML> page isn't taken for HTML, so
  // its markup comes back unchanged.
  const Case cases[] = {
      {"   <!DOCTYPE HTML><p>para</p>", "para"},
      {"<html>", "<html>"},
      {"<HTML><body><p>x</p></body></HTML>", "<HTML><body><p>x</p></body></HTML>"},
      {"<html><body><p>lower</p></body></html>", "lower"},
  };
  for (const Case& c : cases) {
    // The reply is written out by hand so that it carries no Content-Type header.
    ai::testing::RawReplyServer service(
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.body.size()) +
        "\r\nConnection: close\r\n\r\n" + c.body);
    Result<std::string> text = fetch_url(service.url() + "/raw", 0, full_access());
    ASSERT_TRUE(text.ok()) << text.message();
    EXPECT_EQ(*text, c.expected) << c.body;
  }
}

TEST_F(FetchUrlTest, ErrorStatusesStillShowThePage) {
  service_.reply("/missing", 404, "<h1>Not Found</h1><p>Nothing here.</p>", "text/html");
  EXPECT_EQ(*fetch("/missing"),
            "(The server answered with status 404.)\n\n# Not Found\n\nNothing here.");
}

TEST_F(FetchUrlTest, PartsOfALongPage) {
  service_.reply("/long", 200, repeat("a", 100'000), "text/plain");
  std::string first = *fetch("/long");
  // One call gives at most 40,000 characters, and the note names the offset for the next call.
  // From 80,000 just 20,000 remain, so that part has no note; an offset equal to the length is
  // already past the end.
  EXPECT_EQ(first, repeat("a", 40'000) +
                       "\n\n… (showing characters 0–40000 of 100000; call fetch_url with offset "
                       "40000 to read on)");
  EXPECT_EQ(*fetch("/long", 80'000), repeat("a", 20'000));
  EXPECT_EQ(*fetch("/long", 100'000), "The page is only 100000 characters long.");

  // Each é takes two bytes, so this page is 100,000 bytes but 50,000 characters. The total in the
  // note shows that offsets count characters and that no character is cut in half.
  service_.reply("/wide", 200, repeat("é", 50'000), "text/plain");
  std::string wide = *fetch("/wide");
  EXPECT_TRUE(
      wide.starts_with(repeat("é", 40'000) + "\n\n… (showing characters 0–40000 of 50000;"));

  service_.reply("/blank", 200, "  \n ", "text/plain");
  // Offset 5 lies past the end of the trimmed text, yet the answer is still that the page is
  // blank, not that the offset is too large.
  for (uint64_t offset : {0, 5}) {
    EXPECT_EQ(*fetch("/blank", offset),
              "(The page has no readable text. It may need JavaScript to render.)");
  }
}

TEST_F(FetchUrlTest, HugeBodiesAreRefused) {
  // The limit itself is refused: 8 << 20 is 8,388,608 bytes, and a body one byte shorter passes.
  service_.reply("/big", 200, std::string(size_t{8} << 20, 'x'), "text/plain");
  EXPECT_EQ(fetch("/big").message(), "The download failed: the page is 8 MiB or larger.");
  service_.reply("/fits", 200, std::string((size_t{8} << 20) - 1, 'x'), "text/plain");
  EXPECT_TRUE(fetch("/fits").ok());
}

TEST_F(FetchUrlTest, SendsItsOwnHeaders) {
  service_.reply("/h", 200, "ok", "text/plain");
  ASSERT_TRUE(fetch("/h").ok());
  ai::testing::Seen seen = service_.last_request();
  EXPECT_EQ(seen.header("User-Agent"), "orvane/0.1 (code editor; +https://orvane.dev)");
  EXPECT_EQ(seen.header("Accept"),
            "text/html,application/xhtml+xml,text/plain,application/json;q=0.9,*/*;q=0.5");
}

TEST_F(FetchUrlTest, AddressesAndSchemes) {
  service_.reply("/x", 200, "fine", "text/plain");
  std::string host = "127.0.0.1:" + std::to_string(service_.port());
  // Space around the URL is cut off and the scheme may be in any case.
  EXPECT_EQ(*fetch_url("  HTTP://" + host + "/x \n", 0, full_access()), "fine");
  EXPECT_EQ(fetch_url(" \t", 0, full_access()).message(), "The URL is empty.");
  EXPECT_EQ(fetch_url("ftp://files/x", 0, full_access()).message(),
            "Only http and https URLs can be fetched, not ftp.");
  // The message repeats the scheme as it was typed.
  EXPECT_EQ(fetch_url("FTP://files/x", 0, full_access()).message(),
            "Only http and https URLs can be fetched, not FTP.");
  // Without a scheme https is assumed, which the plain-HTTP server cannot speak.
  EXPECT_THAT(fetch_url(host + "/x", 0, full_access()).message(),
              StartsWith("Couldn't fetch https://" + host + "/x: "));
  // Nothing listens on this port, so the fetch fails at once and the message shows which URL was
  // tried.
  std::string closed = "127.0.0.1:" + std::to_string(ai::testing::closed_port());
  EXPECT_THAT(fetch_url("mailto:me@" + closed, 0, full_access()).message(),
              StartsWith("Couldn't fetch https://mailto:me@" + closed + ": "));
}

TEST_F(FetchUrlTest, RedirectsAreFollowedOnlyToWebAddresses) {
  service_.reply("/final", 200, "arrived", "text/plain");
  redirect("/hop", "/final");
  redirect("/away", "ftp://127.0.0.1/file");
  redirect("/loop", "/loop");
  EXPECT_EQ(*fetch("/hop"), "arrived");
  // Errors along a redirect name the URL that was asked for, not the one it led to.
  EXPECT_EQ(fetch("/away").message(), "Couldn't fetch " + service_.url() +
                                          "/away: it leads to a ftp address; only http and "
                                          "https can be fetched");
  EXPECT_EQ(fetch("/loop").message(),
            "Couldn't fetch " + service_.url() + "/loop: too many redirects");
}

TEST_F(FetchUrlTest, AskModeAsksBeforeALocalAddress) {
  service_.reply("/final", 200, "local page", "text/plain");
  redirect("/hop", "/final");
  std::vector<std::pair<std::string, std::string>> asked;
  FetchOptions refuse;
  refuse.confirm = [&](const std::string& url, const std::string& host) {
    asked.emplace_back(url, host);
    return false;
  };
  // access keeps its default here, which asks before a local address.
  EXPECT_EQ(fetch("/final", 0, refuse).message(),
            "Couldn't fetch " + service_.url() +
                "/final: 127.0.0.1 is a loopback, private or link-local address, and fetching it "
                "was not allowed");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(service_.url() + "/final", std::string("127.0.0.1")));
  // The question comes before the connection, so after a refusal the server has seen no request.
  EXPECT_EQ(service_.requests().size(), 0u);

  FetchOptions allow;
  int questions = 0;
  // Agrees each time and counts the questions. /hop and /final are on the same host, so the one
  // answer covers both requests.
  allow.confirm = [&](const std::string&, const std::string&) { return ++questions > 0; };
  EXPECT_EQ(*fetch("/hop", 0, allow), "local page");
  EXPECT_EQ(questions, 1);

  // With no confirm callback there is nobody to ask, and the fetch is refused.
  EXPECT_THAT(fetch("/final", 0, FetchOptions{}).message(), HasSubstr("was not allowed"));
}

// A local set-up asks for every host, before its name is looked up: the lookup alone
// would carry the name out.
TEST_F(FetchUrlTest, UnderALocalSetUpEveryHostAsksOnceBeforeItsNameIsLookedUp) {
  service_.reply("/final", 200, "local page", "text/plain");
  redirect("/hop", "/final");
  std::vector<std::string> asked;
  FetchOptions refuse;
  refuse.ask_public = true;
  refuse.confirm = [&](const std::string&, const std::string& host) {
    asked.push_back(host);
    return false;
  };
  // Names under .invalid are reserved and don't resolve. A lookup made first would have failed
  // with another message, so this one shows that the question came before it.
  EXPECT_EQ(fetch_url("http://private-words.invalid/x", 0, refuse).message(),
            "Couldn't fetch http://private-words.invalid/x: with a local model server every "
            "fetch asks first, and fetching private-words.invalid was not allowed");
  EXPECT_EQ(asked, std::vector<std::string>{"private-words.invalid"});

  // The copy keeps ask_public, and both callbacks add to the same `asked` list, which already
  // holds one host.
  FetchOptions allow = refuse;
  allow.confirm = [&](const std::string&, const std::string& host) {
    asked.push_back(host);
    return true;
  };
  // The host is on this machine as well; the one answer covers it and the redirect.
  EXPECT_EQ(*fetch("/hop", 0, allow), "local page");
  EXPECT_EQ(asked.size(), 2u);
  // The two requests are /hop and /final.
  EXPECT_EQ(service_.requests().size(), 2u);

  // This copy still has the refusing callback, but full access overrides ask_public: the page
  // arrives and `asked` doesn't grow.
  FetchOptions full = refuse;
  full.access = ai::ToolAccess::Full;
  EXPECT_EQ(*fetch("/final", 0, full), "local page");
  EXPECT_EQ(asked.size(), 2u);
}
