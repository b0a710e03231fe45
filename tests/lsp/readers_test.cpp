// Readers of what servers send: diagnostics, completion items and lists, text edits,
// locations, workspace edits and hover contents.
#include <gtest/gtest.h>

#include "lsp/completion.h"
#include "lsp/diagnostic.h"
#include "lsp/navigation.h"

namespace {

using lsp::Json;
namespace fs = std::filesystem;

const char* kRange = R"({"start":{"line":1,"character":2},"end":{"line":1,"character":5}})";

// `extra` lands right after the message, so it must be empty or begin with a comma.
Json diagnostic(const std::string& extra) {
  return Json::parse(std::string(R"({"range":)") + kRange + R"(,"message":"m")" + extra + "}");
}

TEST(LspDiagnostics, SeverityCodeTagsAndRelatedInformation) {
  using S = lsp::DiagnosticSeverity;
  struct Case {
    std::string extra;
    S severity;
  };
  // Only the integers 1 to 4 select a severity; a missing, out-of-range or string value falls back
  // to Error.
  const Case severities[] = {{"", S::Error},
                             {R"(,"severity":0)", S::Error},
                             {R"(,"severity":1)", S::Error},
                             {R"(,"severity":2)", S::Warning},
                             {R"(,"severity":3)", S::Information},
                             {R"(,"severity":4)", S::Hint},
                             {R"(,"severity":7)", S::Error},
                             {R"(,"severity":-2)", S::Error},
                             {R"(,"severity":"2")", S::Error}};
  for (const Case& c : severities)
    EXPECT_EQ(lsp::Diagnostic::read(diagnostic(c.extra))->severity, c.severity) << c.extra;

  struct CodeCase {
    std::string extra;
    std::optional<std::string> code;
  };
  // Integer codes become their decimal text. 18446744073709551615 is 2^64 - 1, too large for a
  // signed 64-bit integer, and yields no code, just as a fraction does.
  const CodeCase codes[] = {{R"(,"code":2304)", "2304"},
                            {R"(,"code":-7)", "-7"},
                            {R"(,"code":"E0308")", "E0308"},
                            {R"(,"code":1.5)", std::nullopt},
                            {R"(,"code":18446744073709551615)", std::nullopt},
                            {"", std::nullopt}};
  for (const CodeCase& c : codes)
    EXPECT_EQ(lsp::Diagnostic::read(diagnostic(c.extra))->code, c.code) << c.extra;

  // Tag 1 sets the flag wherever it stands in the array; other tags don't, and 1.0 isn't taken for
  // the integer 1.
  EXPECT_TRUE(lsp::Diagnostic::read(diagnostic(R"(,"tags":[2,1])"))->unnecessary);
  EXPECT_FALSE(lsp::Diagnostic::read(diagnostic(R"(,"tags":[2])"))->unnecessary);
  EXPECT_FALSE(lsp::Diagnostic::read(diagnostic(R"(,"tags":[1.0])"))->unnecessary);

  // Four entries go in and three come out. A blank message drops its entry, while a missing or
  // unreadable location costs only the path.
  auto d = lsp::Diagnostic::read(diagnostic(R"(,"source":"clang","relatedInformation":[
      {"message":"   "},
      {"message":" declared here ","location":{"uri":"file:///a%20b.h",
        "range":{"start":{"line":9,"character":0},"end":{"line":9,"character":1}}}},
      {"message":"no location"},
      {"message":"bad uri","location":{"uri":"http://x/y"}}])"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->source, "clang");
  ASSERT_EQ(d->related.size(), 3u);
  // The message is trimmed, `%20` is decoded to a space, and the line is the start of the range,
  // still counted from zero.
  EXPECT_EQ(d->related[0], (lsp::RelatedInformation{"declared here", fs::path("/a b.h"), 9}));
  EXPECT_EQ(d->related[1], (lsp::RelatedInformation{"no location", std::nullopt, 0}));
  EXPECT_EQ(d->related[2].path, std::nullopt);
}

TEST(LspDiagnostics, APublishKeepsTheReadableEntriesInOrder) {
  // Of the five entries the first and last survive: the second has no message, the third no end,
  // the fourth a negative line. An empty message is still a message.
  auto published = lsp::read_published_diagnostics(Json::parse(std::string(R"({
      "uri":"file:///p/m%C3%BC.cpp","version":3,"diagnostics":[
        {"range":)") + kRange + R"(,"message":"first\nline two"},
        {"range":)" + kRange + R"(},
        {"range":{"start":{"line":0,"character":0}},"message":"no end"},
        {"range":{"start":{"line":-1,"character":0},"end":{"line":0,"character":0}},"message":"neg"},
        {"range":)" + kRange + R"(,"message":""}]})"));
  ASSERT_TRUE(published);
  EXPECT_EQ(published->path, fs::path("/p/m\xC3\xBC.cpp"));
  ASSERT_EQ(published->diagnostics.size(), 2u);
  EXPECT_EQ(published->diagnostics[0].message, "first\nline two");
  EXPECT_EQ(published->diagnostics[1].message, "");

  // A missing list reads as an empty one, whereas a uri that is no file or no string makes the
  // whole publish unreadable.
  EXPECT_TRUE(
      lsp::read_published_diagnostics(Json::parse(R"({"uri":"file:///x"})"))->diagnostics.empty());
  EXPECT_FALSE(lsp::read_published_diagnostics(Json::parse(R"({"uri":"untitled:1"})")));
  EXPECT_FALSE(lsp::read_published_diagnostics(Json::parse(R"({"uri":5})")));
}

TEST(LspCompletion, AnItemWithOnlyALabelFallsBackEverywhere) {
  auto item = lsp::CompletionItem::read(Json::parse(R"({"label":"push_back"})"));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->sort_text, "push_back");
  EXPECT_EQ(item->filter_text, "push_back");
  EXPECT_EQ(item->insert_text, "push_back");
  EXPECT_FALSE(item->text_edit);
  EXPECT_FALSE(item->kind);
  EXPECT_FALSE(item->is_snippet);
  EXPECT_FALSE(item->deprecated);
  EXPECT_FALSE(item->preselect);
  // `raw` is the object as it arrived, with none of the fallbacks filled in.
  EXPECT_EQ(item->raw, Json::parse(R"({"label":"push_back"})"));
}

TEST(LspCompletion, ItemFieldsFollowTheirFallbacks) {
  // A failed read is recorded and replaced by a default item, so the remaining checks still run
  // without touching an empty optional.
  auto read = [](const std::string& json) {
    auto item = lsp::CompletionItem::read(Json::parse(json));
    EXPECT_TRUE(item) << json;
    return item.value_or(lsp::CompletionItem{});
  };
  // An empty string counts as absent here, so `detail` falls back to the description and
  // `label_detail` to nothing.
  auto a = read(R"({"label":"f","detail":"","labelDetails":{"detail":"","description":"std"}})");
  EXPECT_EQ(a.detail, "std");
  EXPECT_EQ(a.label_detail, std::nullopt);
  // The raw string needs the `j` delimiter because its text contains `)"`, which would otherwise
  // end it.
  auto b = read(R"j({"label":"f","labelDetails":{"detail":"(int)"},"detail":"void"})j");
  EXPECT_EQ(b.label_detail, "(int)");
  EXPECT_EQ(b.detail, "void");
  EXPECT_EQ(read(R"({"label":"f","documentation":{"kind":"markdown","value":"  word \n"}})")
                .documentation,
            "word");
  EXPECT_EQ(read(R"({"label":"f","documentation":"   "})").documentation, std::nullopt);
  // Kinds 1 to 25 are known; 0 and 26 lie just outside and give no kind.
  EXPECT_EQ(read(R"({"label":"f","kind":0})").kind, std::nullopt);
  EXPECT_EQ(read(R"({"label":"f","kind":26})").kind, std::nullopt);
  EXPECT_EQ(read(R"({"label":"f","kind":3})").kind, lsp::CompletionKind::Function);
  EXPECT_EQ(read(R"({"label":"f","kind":25})").kind, lsp::CompletionKind::TypeParameter);
  EXPECT_TRUE(read(R"({"label":"f","insertTextFormat":2})").is_snippet);
  EXPECT_FALSE(read(R"({"label":"f","insertTextFormat":"2"})").is_snippet);
  // Unlike `detail`, an empty sort text that was sent is kept and doesn't fall back to the label.
  EXPECT_EQ(read(R"({"label":"f","sortText":"","filterText":""})").sort_text, "");

  // When an edit offers two ranges the insert one is used: the end is 2, not 9. The edit's newText
  // also becomes the insert text.
  auto replace = read(R"j({"label":"f","textEdit":{"newText":"foo()",
      "insert":{"start":{"line":0,"character":1},"end":{"line":0,"character":2}},
      "replace":{"start":{"line":0,"character":1},"end":{"line":0,"character":9}}}})j");
  ASSERT_TRUE(replace.text_edit);
  EXPECT_EQ(replace.text_edit->range.end.character, lsp::Utf16Column{2});
  EXPECT_EQ(replace.insert_text, "foo()");
  // An edit with an unreadable range is dropped together with its newText, so insertText applies.
  auto broken = read(R"({"label":"f","insertText":"fi","textEdit":{"newText":"x",
      "range":{"start":{"line":-1,"character":0},"end":{"line":0,"character":0}}}})");
  EXPECT_FALSE(broken.text_edit);
  EXPECT_EQ(broken.insert_text, "fi");

  // Either the flag or the integer tag 1 marks an item deprecated; a flag of false doesn't cancel
  // the tag.
  EXPECT_TRUE(read(R"({"label":"f","tags":[1]})").deprecated);
  EXPECT_FALSE(read(R"({"label":"f","tags":[1.0]})").deprecated);
  EXPECT_TRUE(read(R"({"label":"f","deprecated":false,"tags":[1]})").deprecated);
  EXPECT_TRUE(read(R"({"label":"f","deprecated":true})").deprecated);
  EXPECT_TRUE(read(R"({"label":"f","preselect":true})").preselect);

  // The second edit has no readable range and is skipped without losing the first.
  auto extra = read(std::string(R"({"label":"f","additionalTextEdits":[{"range":)") + kRange +
                    R"(,"newText":"#include <x>\n"},{"range":5,"newText":"y"}]})");
  ASSERT_EQ(extra.additional_edits.size(), 1u);
  EXPECT_EQ(extra.additional_edits[0].new_text, "#include <x>\n");
}

TEST(LspCompletion, ListsAcceptArraysAndObjects) {
  // On an error the lambda returns an empty list, because the value of a failed result mustn't be
  // moved from.
  auto list = [](const char* json) {
    auto r = lsp::read_completion_list(lsp::ReplyResult(Json::parse(json)));
    EXPECT_TRUE(r.ok());
    return r.ok() ? std::move(*r) : lsp::CompletionList{};
  };
  // An entry whose label isn't a string is skipped, and the others keep their order.
  auto bare = list(R"([{"label":"a"},{"label":3},{"label":"c"}])");
  ASSERT_EQ(bare.items.size(), 2u);
  EXPECT_EQ(bare.items[0].label, "a");
  EXPECT_EQ(bare.items[1].label, "c");
  EXPECT_FALSE(bare.is_incomplete);
  // An object without items is still a list, and its incomplete flag survives.
  auto incomplete = list(R"({"isIncomplete":true})");
  EXPECT_TRUE(incomplete.items.empty());
  EXPECT_TRUE(incomplete.is_incomplete);
  EXPECT_TRUE(list(R"({"items":{"label":"a"}})").items.empty());
  EXPECT_TRUE(list("null").items.empty());
  EXPECT_TRUE(list("[]").items.empty());
  EXPECT_EQ(list(R"({"isIncomplete":false,"items":[{"label":"x"}]})").items.size(), 1u);

  auto failed = lsp::read_completion_list(err("boom"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(), "boom");
}

TEST(LspCompletion, ResolveRepliesMustBeItems) {
  // A reply of the wrong shape, null or without a label, gets one fixed text; a failed request
  // keeps its own message.
  EXPECT_EQ(lsp::read_resolve_reply(lsp::ReplyResult(Json())).message(),
            "Unexpected resolve reply");
  EXPECT_EQ(lsp::read_resolve_reply(lsp::ReplyResult(Json::parse(R"({"detail":"x"})"))).message(),
            "Unexpected resolve reply");
  auto item =
      lsp::read_resolve_reply(lsp::ReplyResult(Json::parse(R"({"label":"a","detail":"d"})")));
  ASSERT_TRUE(item.ok());
  EXPECT_EQ(item->detail, "d");
  EXPECT_EQ(lsp::read_resolve_reply(err("The language server stopped.")).message(),
            "The language server stopped.");
}

TEST(LspNavigation, LocationsAndLinks) {
  auto locations = [](const std::string& json) {
    auto r = lsp::read_locations(lsp::ReplyResult(Json::parse(json)));
    EXPECT_TRUE(r.ok());
    return r.ok() ? std::move(*r) : std::vector<lsp::Location>{};
  };
  const std::string range = kRange;
  const std::string other = R"({"start":{"line":7,"character":0},"end":{"line":7,"character":3}})";
  auto one = locations(R"({"uri":"file:///a.cpp","range":)" + range + "}");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].path, fs::path("/a.cpp"));
  EXPECT_TRUE(locations("[]").empty());
  EXPECT_TRUE(locations("null").empty());
  EXPECT_TRUE(locations(R"({"uri":"file:///a.cpp"})").empty());

  auto links = locations(R"([{"targetUri":"file:///b.h","targetRange":)" + other +
                         R"(,"targetSelectionRange":)" + range + R"(},
      {"targetUri":"file:///c.h","targetRange":)" +
                         other + R"(},
      {"uri":"jdt://contents/x","range":)" +
                         range + R"(},
      {"uri":"file:///d.h","range":)" +
                         range + "}]");
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].range.start.line, 1u);
  EXPECT_EQ(links[1].range.start.line, 7u);
  EXPECT_EQ(links[2].path, fs::path("/d.h"));

  EXPECT_EQ(lsp::read_locations(err("x")).message(), "x");
}

TEST(LspNavigation, WorkspaceEditsGroupByFile) {
  const std::string edit = std::string(R"({"range":)") + kRange + R"(,"newText":"N"})";
  auto read = [](const std::string& json) {
    auto r = lsp::read_workspace_edit(lsp::ReplyResult(Json::parse(json)));
    EXPECT_TRUE(r.ok());
    return r.ok() ? std::move(*r) : lsp::WorkspaceEdit{};
  };
  auto document_changes = read(R"({"changes":{"file:///ignored":[)" + edit + R"(]},
      "documentChanges":[
        {"kind":"create","uri":"file:///new.cpp"},
        {"textDocument":{"uri":"file:///a.cpp","version":1},"edits":[)" +
                               edit + R"(]},
        {"textDocument":{"uri":"file:///b.cpp","version":1},"edits":[]},
        {"textDocument":{"uri":"file://host/%61.cpp","version":1},"edits":[)" +
                               edit + "," + edit + R"(]}]})");
  ASSERT_EQ(document_changes.files.size(), 2u);
  EXPECT_EQ(document_changes.files[0].path, fs::path("/a.cpp"));
  EXPECT_EQ(document_changes.files[0].edits.size(), 3u);
  EXPECT_EQ(document_changes.files[1].path, fs::path("/b.cpp"));
  EXPECT_TRUE(document_changes.files[1].edits.empty());

  // Files come out in the order sent, z before a, which relies on a JSON type that keeps insertion
  // order. The ftp entry is dropped.
  auto changes = read(R"({"changes":{"file:///z.cpp":[)" + edit +
                      R"(],"file:///a.cpp":[],"ftp://x/y":[)" + edit + "]}}");
  ASSERT_EQ(changes.files.size(), 2u);
  EXPECT_EQ(changes.files[0].path, fs::path("/z.cpp"));
  EXPECT_EQ(changes.files[1].path, fs::path("/a.cpp"));
  EXPECT_TRUE(read("null").files.empty());
}

TEST(LspNavigation, HoverContentsBecomeOneText) {
  auto hover = [](const char* json) {
    auto r = lsp::read_hover_reply(lsp::ReplyResult(Json::parse(json)));
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : std::nullopt;
  };
  // Parts are joined by a blank line, a language and value pair becomes a fenced block, and an
  // unusable part is skipped.
  EXPECT_EQ(hover(R"({"contents":["plain",{"language":"cpp","value":"int x;"},{"bad":1}]})"),
            "plain\n\n```cpp\nint x;\n```");
  EXPECT_EQ(hover(R"({"contents":{"kind":"markdown","value":"  **bold**\n"}})"), "**bold**");
  // Text that is blank after trimming counts as no hover at all, the same as null or contents of
  // an unusable type.
  EXPECT_EQ(hover(R"({"contents":{"kind":"plaintext","value":" \n "}})"), std::nullopt);
  EXPECT_EQ(hover(R"({"contents":"  "})"), std::nullopt);
  EXPECT_EQ(hover(R"({"contents":[]})"), std::nullopt);
  EXPECT_EQ(hover("null"), std::nullopt);
  EXPECT_EQ(hover(R"({"contents":42})"), std::nullopt);
  EXPECT_EQ(lsp::read_hover_reply(err("e")).message(), "e");
  // On its own `markup_text` returns an empty string for empty input; the hover reader is what
  // turns that into nothing.
  EXPECT_EQ(lsp::markup_text(Json("")), "");
}

}  // namespace
