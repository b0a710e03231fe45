/*
 * Checks how a failed HTTP reply becomes one message for the user. The sentence is chosen by the
 * status and by whether the server is local, and a detail taken from the body follows it: a JSON
 * error message, plain text, or the words of an HTML page. When the body yields no detail, the
 * status number stands in its place.
 */
#include "ai/client/errors.h"

#include <gtest/gtest.h>

using ai::client::http_error_message;

TEST(HttpErrorMessage, SentenceByProviderStatusAndDetail) {
  struct Case {
    bool local;
    uint16_t status;
    std::string body;
    std::string expected;
  };
  // Where a JSON message can't be used, the next source is tried: in the 429 case error.message is
  // the number 5, so the top-level "y" is shown. JSON with no known message is shown whole, as in
  // the 408 case, and an empty message gives the status. The sentence about credits is for
  // OpenRouter only; a local 402 gets the general one.
  const Case cases[] = {
      {false, 401, R"({"error": {"message": "No auth credentials found", "code": 401}})",
       "OpenRouter rejected the API key. No auth credentials found"},
      {true, 404, R"({"error": "model \"llama9\" not found, try pulling it first"})",
       "The local server doesn't have that model; pull or load it first. model \"llama9\" not "
       "found, try pulling it first"},
      {false, 402, R"({"message": "x"})", "Your OpenRouter account is out of credits. x"},
      {false, 429, R"({"error": {"message": 5}, "message": "y"})",
       "Rate limited; wait a moment and retry. y"},
      {false, 503, "", "OpenRouter had a problem; try again. (HTTP 503)"},
      {true, 402, "no money", "The request failed. no money"},
      {true, 402, "", "The request failed. (HTTP 402)"},
      {true, 403, "", "The local server refused the request. (HTTP 403)"},
      {true, 500, "  boom \n", "The local model server had a problem. boom"},
      {false, 408, R"( {"detail": "slow"} )", "The request timed out. {\"detail\": \"slow\"}"},
      {false, 403, R"({"error": {"message": ""}})",
       "This request was refused (moderation or key restrictions). (HTTP 403)"},
      {false, 404, " \n\t ", "That model isn't available. (HTTP 404)"},
      {false, 418, "teapot", "The request failed. teapot"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(http_error_message(c.local, c.status, c.body), c.expected) << c.body;
  }
}

TEST(HttpErrorMessage, LongPagesAreCutByCharacters) {
  // The line break, spaces and tag in front must go before the cut, or fewer than 300 letters
  // would be left.
  std::string page = "\n  <html>" + std::string(10'000, 'e') + "</html>";
  EXPECT_EQ(http_error_message(false, 500, page),
            "OpenRouter had a problem; try again. " + std::string(300, 'e'));
  std::string wide;
  // Each "é" takes two bytes in UTF-8, so 300 of them are 600 bytes; a cut at 300 bytes would keep
  // only 150.
  for (int i = 0; i < 400; ++i) wide += "é";
  std::string detail;
  for (int i = 0; i < 300; ++i) detail += "é";
  EXPECT_EQ(http_error_message(true, 500, wide), "The local model server had a problem. " + detail);
}

// A proxy's error page says what its words say, without its markup, head, scripts or
// styles; a page read only in part still ends. A body that is no page stays as it is.
TEST(HttpErrorMessage, HtmlPagesGiveTheirWords) {
  // A run of tags between words becomes a single space, as between "Gateway" and "nginx". Tag
  // names match in either case, entities are decoded, and a tag cut off at the end is dropped. The
  // last body has no html tag or doctype, so it counts as text and keeps its markup.
  struct Case {
    std::string body;
    std::string detail;
  } cases[] = {
      {"<html><head><title>502</title></head><body><h1>502 Bad Gateway</h1><hr><center>nginx"
       "</center></body></html>",
       "502 Bad Gateway nginx"},
      {"<!DOCTYPE html><HTML><BODY>Busy &amp; slow<SCRIPT>if (a < b) {}</SCRIPT></BODY>",
       "Busy & slow"},
      {"<html><body>Busy<script>x</script", "Busy"},
      {"<html><body>Busy</scr", "Busy"},
      {"<p>not a page</p>", "<p>not a page</p>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(http_error_message(true, 502, c.body),
              "The local model server had a problem. " + c.detail)
        << c.body;
  }
}

// A page with no words of its own shows its title, else only the status; never its tags.
TEST(HttpErrorMessage, HtmlPagesWithoutWordsGiveTheirTitleOrTheStatus) {
  // Titles are trimmed and lose their inner tags too, and one made only of spaces counts as none.
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {
      {"<!DOCTYPE html><html><head><title>\n  Just a moment&hellip;\n</title><script>"
       "window.location.reload()</script></head><body><noscript></noscript></body></html>",
       "OpenRouter had a problem; try again. Just a moment\u2026"},
      {"<html><head><TITLE>503 <b>Service</b> Unavailable</TITLE></head></html>",
       "OpenRouter had a problem; try again. 503 Service Unavailable"},
      {"<html><head><script src=\"/challenge.js\"></script></head><body><script>go()</script>"
       "</body></html>",
       "OpenRouter had a problem; try again. (HTTP 503)"},
      {"<html><head><title>   </title></head><body>  </body></html>",
       "OpenRouter had a problem; try again. (HTTP 503)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(http_error_message(false, 503, c.body), c.message) << c.body;
}
