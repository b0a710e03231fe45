// Hostile pages for HTML to text: the work to find tag ends stays linear in the page.
#include <gtest/gtest.h>

#include "ai/web/html_text.h"

using ai::web::TagEnds;

namespace {

// Looks for the end of a tag after each "<" of the page and goes on after the tag, as the
// conversion does; returns the bytes looked at.
size_t tag_end_work(std::string_view page) {
  TagEnds ends(page);
  for (size_t lt = page.find('<'); lt != std::string_view::npos;) {
    size_t gt = ends.find(lt + 2);
    lt = page.find('<', gt == std::string_view::npos ? lt + 1 : gt + 1);
  }
  return ends.scanned();
}

std::string repeated(std::string_view piece, size_t times) {
  std::string out;
  for (size_t k = 0; k < times; ++k) out += piece;
  return out;
}

}  // namespace

TEST(HtmlToText, TagEndsAreFoundInLinearWork) {
  const std::string pages[] = {
      repeated("<a", 100000),
      repeated("<a \"", 50000),
      repeated("<a '\"", 40000),
      repeated("<a \" '", 40000) + ">",
  };
  for (const std::string& page : pages) {
    EXPECT_LE(tag_end_work(page), 4 * page.size()) << page.substr(0, 12);
  }
}

TEST(HtmlToText, TagEndsRespectQuotes) {
  const std::string page = "<a title=\"x>y\" b='>'>after<c \"d>";
  TagEnds ends(page);
  EXPECT_EQ(ends.find(2), page.find(">after"));
  EXPECT_EQ(ends.find(page.find("<c") + 2), std::string_view::npos);
  EXPECT_EQ(ends.find(page.size() - 1), page.size() - 1);
}

TEST(HtmlToText, HostilePagesConvert) {
  // Many "<" and no ">": every one is text.
  EXPECT_EQ(ai::web::html_to_text(repeated("<a", 20000), "https://example.com/"),
            repeated("<a", 20000));
  // Thousands of line breaks each followed by a space: the breaks fold into one empty
  // line.
  EXPECT_EQ(ai::web::html_to_text("a" + repeated("<br> ", 50000) + "b", "https://example.com/"),
            "a\n\nb");
}
