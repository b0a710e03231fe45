/*
 * Checks the steps that turn an HTML page into plain text with Markdown marks. The first tests
 * take the helpers one at a time: decoding entities, reading an attribute, cutting out an element
 * and resolving a link. The html_to_text tests then run whole snippets, where these rules show up
 * together. Most tests are tables of input and expected output, and a failure prints the input.
 */
#include "ai/web/html.h"

#include <gtest/gtest.h>

#include "ai/web/html_text.h"

using namespace ai::web;

TEST(HtmlEntities, KnownReferencesOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  // What can't be decoded stays as written. That includes D800, a surrogate, and 1114112, which is
  // 0x110000 and one past the last code point. Names are case-sensitive and need their semicolon.
  // A number may have a plus sign but no minus, and nine digits are accepted where ten are not.
  // Decoding is done once: &amp;lt; gives &lt; and not "<".
  const Case cases[] = {
      {"AT&amp;T", "AT&T"},
      {"&#x41;&#65;&#X1F600;", "AA\xF0\x9F\x98\x80"},
      {"&#+65;", "A"},
      {"&#-65; &#xZZ; &#xD800; &#1114112; &bogus; &AMP;",
       "&#-65; &#xZZ; &#xD800; &#1114112; &bogus; &AMP;"},
      {"a&b and a lone &", "a&b and a lone &"},
      {"x&nbsp;y", "x y"},
      {"&amp;lt;", "&lt;"},
      {"&#000000065;", "A"},
      {"&#0000000065;", "&#0000000065;"},
      {"&#0;", std::string(1, '\0')},
      {"&#;&#x;&#+;", "&#;&#x;&#+;"},
      {"&mdash;&hellip;&rsquo;&copy;&times;", "—…’©×"},
      {"&lt&gt;", "&lt>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_entities(c.in), c.out) << c.in;
  }
}

TEST(HtmlAttributes, ValueByName) {
  struct Case {
    std::string attributes;
    std::string name;
    std::optional<std::string> value;
  };
  // The whole name has to match, so data-href and hrefx are passed over. An empty value is "",
  // which differs from a missing attribute, and an unclosed quote takes the rest of the text.
  const Case cases[] = {
      {"class=x href = 'a b' id=y", "href", "a b"},
      {"HREF=/p", "href", "/p"},
      {"data-href=\"x\"", "href", std::nullopt},
      {"href=", "href", ""},
      {"href=\"unclosed rest", "href", "unclosed rest"},
      {"alternate=1 alt=\"A &amp; B\"", "alt", "A & B"},
      {"hrefx=1 href=2", "href", "2"},
      {"title=\"x\"", "href", std::nullopt},
      {"\thref='q'", "href", "q"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(attr_value(c.attributes, c.name), c.value) << c.attributes;
  }
}

TEST(HtmlElements, FirstStartTagToLastClosingTag) {
  EXPECT_EQ(element_inner("<main>a</main><main>b</main>", "main"), "a</main><main>b");
  EXPECT_EQ(element_inner("<main>never closed", "main"), std::nullopt);
  EXPECT_EQ(element_inner("<Main class='x'>in</MAIN>", "main"), "in");
  EXPECT_EQ(element_inner("<mainframe>no</mainframe>", "main"), std::nullopt);
  // Both tags are present, but the closing one comes before the opening one, so there is nothing
  // between them.
  EXPECT_EQ(element_inner("</main><main>", "main"), std::nullopt);
  // The slash in <title/> is ignored and the tag opens the element as usual.
  EXPECT_EQ(element_inner("<title/>t</title>", "title"), "t");
  EXPECT_EQ(element_inner("<main", "main"), std::nullopt);
  EXPECT_EQ(element_inner("<body\n>x</body>", "body"), "x");
}

TEST(HtmlLinks, ResolvedAgainstThePage) {
  const std::string page = "https://h/a/b/c.html?q=1";
  struct Case {
    std::string target;
    std::optional<std::string> resolved;
  };
  // The base is the page's folder, /a/b/, without file name or query, so ../d gives /a/d. A colon
  // marks a scheme only before the first slash: x:y is refused, while a/b:c is a relative path.
  const Case cases[] = {
      {"d.html", "https://h/a/b/d.html"},
      {"../d", "https://h/a/d"},
      {"./d/", "https://h/a/b/d/"},
      {"/x", "https://h/x"},
      {"//cdn/x", "https://cdn/x"},
      {"mailto:a", std::nullopt},
      {"HTTP://Other/Y", "HTTP://Other/Y"},
      {"x:y", std::nullopt},
      {"a/b:c", "https://h/a/b/a/b:c"},
      {":x", std::nullopt},
      {"e.html?x=1#f", "https://h/a/b/e.html?x=1#f"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_link(page, c.target), c.resolved) << c.target;
  }
  EXPECT_EQ(resolve_link("https://h", "d"), "https://h/d");
  // Going up stops at the root of the host.
  EXPECT_EQ(resolve_link("https://h", "../../d"), "https://h/d");
  EXPECT_EQ(resolve_link("no-scheme", "d"), std::nullopt);
}

TEST(HtmlToText, Conversions) {
  const std::string page = "https://site/a/b.html";
  struct Case {
    std::string html;
    std::string text;
  };
  // Some results depend on small rules. A link whose text is its own address, or spans lines, is
  // written as text alone. The " | " in a table comes from the closing cell tag, so cells left
  // open run together. In pre, indentation stays while trailing spaces and extra blank lines go.
  // An unclosed script or style drops the rest of the page, nested svg elements are counted, and
  // "</style" ends a style even inside a CSS string.
  const Case cases[] = {
      {"<p>a</p><p>b</p>", "a\n\nb"},
      {"<div>a</div><div>b</div>", "a\nb"},
      {"a<br><br><br>b", "a\n\nb"},
      {"<h1>Hello   <em>world</em></h1>", "# Hello world"},
      {"<h3>Q &amp; A</h3>text", "### Q & A\n\ntext"},
      {"<a href=\"https://x/\">https://x/</a>", "https://x/"},
      {"<a href=\"x.html\">one<br>two</a>", "one\ntwo"},
      {"<a href=\"#top\">top</a> <a href=\"mailto:a@b\">mail</a> <a>plain</a>", "top mail plain"},
      {"<a href=\"x.html\"><img alt=\"pic\"></a>", "[[image: pic]](https://site/a/x.html)"},
      {"<a href=\"x.html\">go </a>on", "[go](https://site/a/x.html)on"},
      {"<ul><li>one<li>two<ul><li>inner</ul></ul>after", "- one\n- two\n  - inner\n\nafter"},
      {"<table><tr><th>A<th>B</tr></table>", "AB"},
      {"<table><tr><th>A</th><th>B</th></tr></table>", "A | B |"},
      {"<pre><code>  if (a &lt; b)   \n\n\n    x();</code></pre>after",
       "```\n  if (a < b)\n\n    x();\n```\n\nafter"},
      {"use <code>ls</code> here", "use `ls` here"},
      {"<pre>never closed", "```\nnever closed\n```"},
      {"keep<script>var x = '<p>';", "keep"},
      {"keep<style>p{}", "keep"},
      {"keep<!-- open comment", "keep"},
      {"a<!-- c -->b", "ab"},
      {"<svg><svg>inner</svg>still</svg>after", "after"},
      {"<style>a{content:\"</style\"}>b</style>after", "bafter"},
      {"a < b", "a < b"},
      {"<?xml version=\"1.0\"?>x", "<?xml version=\"1.0\"?>x"},
      {"x <3> y", "x y"},
      {"<span title=\"a>b\">t</span>", "t"},
      {"<nav>menu</nav><form>f</form><footer>f</footer>text<br/>", "text"},
      {"<nav/>text", "text"},
      {"<img alt=\"  \"><img alt=\" logo \">", "[image: logo]"},
      {"a&nbsp;&nbsp;b", "a b"},
      {"<!DOCTYPE html><html><body><p>x</p></body></html>", "x"},
      {"<section>\n\n   one   \n two</section>", "one two"},
      {"<blockquote>q</blockquote><hr>r", "q\n\nr"},
      {"</pre>stray", "stray"},
      {"<li>first", "- first"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(html_to_text(c.html, page), c.text) << c.html;
  }
}

TEST(HtmlToText, TitleAndRoot) {
  // With no body or main the whole input is converted, so the title shows up twice: as the heading
  // and again as text.
  EXPECT_EQ(html_to_text("<title> T &amp; U </title><p>body text</p>", "https://x/"),
            "# T & U\n\nT & U\n\nbody text");
  EXPECT_EQ(html_to_text("<head><title>T</title></head><body><h2>Sub</h2>x</body>", "https://x/"),
            "# T\n\n## Sub\n\nx");
  // The page has an h1 of its own, so the title isn't added above it.
  EXPECT_EQ(html_to_text("<head><title>T</title></head><body><h1>Own</h1>x</body>", "https://x/"),
            "# Own\n\nx");
  // main is preferred to body, so the paragraph after it is left out.
  EXPECT_EQ(
      html_to_text("<body><nav>n</nav><main><p>m</p></main><p>outside</p></body>", "https://x/"),
      "m");
  // The title follows the same rule as element_inner, from the first start tag to the last closing
  // tag. The last </title> is the one in the svg, so the markup in between becomes part of the
  // heading.
  EXPECT_EQ(
      html_to_text("<head><title>Page</title></head><body><svg><title>icon</title></svg>x</body>",
                   "https://x/"),
      "# Page</title></head><body><svg><title>icon\n\nx");
}

TEST(HtmlToText, LinkWhoseStartNoLongerFitsIsDropped) {
  // Closing the pre removes the spaces the link started after, so its start lies past
  // the text: the link is dropped and the text stays.
  EXPECT_EQ(html_to_text("<pre>x          <a href=\"/x\"></pre></a>", "https://h/"), "```\nx\n```");
  // A paragraph break inside the link moves its text to a line of its own.
  EXPECT_EQ(html_to_text("word   <a href=\"/x\"><p>inside</a>", "https://h/"),
            "word\n[inside](https://h/x)");
}
