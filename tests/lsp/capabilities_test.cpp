/*
 * Pins both sides of the capability exchange without starting a server. The announced client
 * capabilities are compared as serialised text, so a changed key, value or key order fails the
 * test. The server's answer is read from JSON literals, where odd or missing values must turn into
 * a flag that is off or a skipped entry instead of an error.
 */
#include "lsp/capabilities.h"

#include <gtest/gtest.h>

namespace {

using lsp::Json;

TEST(LspCapabilities, TheClientAnnouncesExactlyWhatTheEditorUses) {
  const std::string kinds = [] {
    std::string s;
    // Builds "1,2,...,25" with no comma before the first number, ready to go between the brackets
    // of a JSON array.
    for (int i = 1; i <= 25; ++i) s += (i > 1 ? "," : "") + std::to_string(i);
    return s;
  }();
  const std::string expected =
      R"({"general":{"positionEncodings":["utf-16"]},"window":{"workDoneProgress":true},)"
      R"("workspace":{"configuration":true,"workspaceFolders":true,)"
      R"("didChangeWatchedFiles":{"dynamicRegistration":true,"relativePatternSupport":true}},)"
      R"("experimental":{"serverStatusNotification":true},)"
      R"("textDocument":{"synchronization":{"didSave":true},"completion":{"contextSupport":true,)"
      R"("completionItem":{"snippetSupport":true,"documentationFormat":["markdown","plaintext"],)"
      R"("deprecatedSupport":true,"tagSupport":{"valueSet":[1]},"insertReplaceSupport":true,)"
      R"("labelDetailsSupport":true,"resolveSupport":{"properties":["documentation","detail",)"
      R"("additionalTextEdits"]}},"completionItemKind":{"valueSet":[)" +
      kinds +
      R"(]}},"hover":{"contentFormat":["markdown","plaintext"]},"definition":{"linkSupport":true},)"
      R"("references":{},"rename":{"prepareSupport":false},)"
      R"("formatting":{"dynamicRegistration":false},"publishDiagnostics":{"versionSupport":true,)"
      R"("tagSupport":{"valueSet":[1,2]},"relatedInformation":true}}})";
  EXPECT_EQ(lsp::client_capabilities().dump(), expected);
}

TEST(LspCapabilities, ServerFlagsAcceptBooleansAndOptionObjects) {
  auto caps = lsp::ServerCapabilities::read(Json::parse(R"({"capabilities":{
      "hoverProvider":{},"renameProvider":false,"definitionProvider":true,
      "referencesProvider":null,"documentFormattingProvider":{"workDoneProgress":true},
      "completionProvider":{"resolveProvider":true,"triggerCharacters":[".","","::",5,"\u00e9x"]}}})"));
  EXPECT_TRUE(caps.hover);
  EXPECT_FALSE(caps.rename);
  EXPECT_TRUE(caps.definition);
  EXPECT_FALSE(caps.references);
  EXPECT_TRUE(caps.formatting);
  EXPECT_TRUE(caps.resolve);
  EXPECT_EQ(caps.trigger_characters, (std::vector<char32_t>{U'.', U':', U'\u00E9'}));

  // Capabilities of the wrong type, or a default Json, read as a default-constructed value.
  EXPECT_EQ(lsp::ServerCapabilities::read(Json::parse(R"({"capabilities":5})")),
            lsp::ServerCapabilities{});
  EXPECT_EQ(lsp::ServerCapabilities::read(Json()), lsp::ServerCapabilities{});
  auto odd = lsp::ServerCapabilities::read(
      Json::parse(R"({"capabilities":{"completionProvider":{"resolveProvider":"yes",
          "triggerCharacters":"."}}})"));
  EXPECT_FALSE(odd.resolve);
  EXPECT_TRUE(odd.trigger_characters.empty());
}

}  // namespace
