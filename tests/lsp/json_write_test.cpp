#include "lsp/json_write.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using core::Json;

std::string compact(const Json& value) {
  std::string out = "prefix:";
  lsp::append_compact_json(out, value);
  return out.substr(7);
}

// Every byte that needs escaping, at every position of an eight- and a sixteen-byte
// block, and the bytes around the ranges the fast scans compare.
TEST(CompactJson, WritesWhatTheLibraryWritesForWellFormedText) {
  std::string every_byte;
  for (int c = 1; c < 0x80; ++c) every_byte += static_cast<char>(c);
  const std::string cases[] = {
      "",
      "plain text that runs past eight bytes",
      every_byte,
      "\"\\\b\f\n\r\t\x01\x1f\x7f",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\xA2",
      "\xC2\xA2\xC2\x9C\xC2\xA0 quotes \xC2\xA2 after a two-byte sign",
      std::string("nul\0inside", 10),
      std::string(17, 'p') + "\xC3\xA9" + std::string(17, 'q') + "\"" + std::string(30, 'r'),
  };
  for (const std::string& text : cases) {
    for (size_t shift = 0; shift < 16; ++shift) {
      const Json value = std::string(shift, 'x') + text;
      EXPECT_EQ(compact(value), value.dump()) << "shift " << shift;
    }
  }
  const Json message = {{"jsonrpc", "2.0"},
                        {"id", 7},
                        {"method", "x/y"},
                        {"params",
                         {{"f", 0.5},
                          {"b", true},
                          {"n", nullptr},
                          {"list", Json::array({1, -2, "three", Json::object()})},
                          {"big", 18446744073709551615ull}}}};
  EXPECT_EQ(compact(message), message.dump());
}

// The library refuses such a string (in the writer thread that ended the program); the
// server gets the text with U+FFFD in place of each invalid sequence.
TEST(CompactJson, ReplacesInvalidSequencesInsteadOfFailing) {
  const Json value = {{"text\xFF", "a\xC3(b\xED\xA0\x80 \"end"}};
  EXPECT_THROW(static_cast<void>(value.dump()), nlohmann::json::type_error);
  EXPECT_EQ(
      compact(value),
      "{\"text\xEF\xBF\xBD\":\"a\xEF\xBF\xBD(b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \\\"end\"}");
  const std::string a(20, 'a'), b(20, 'b');
  EXPECT_EQ(compact(a + "\xFF" + b), "\"" + a + "\xEF\xBF\xBD" + b + "\"");
}

// A document written whole after every edit, from the escaped chunks the writer keeps:
// each write is what the library writes for the text, through edits in place (on a
// buffer alone and after a clone shared its chunks), lines added and removed across
// chunks, a CR LF file, an untouched one, and two documents written in turn.
TEST(CompactJson, ADocumentWrittenAfterEachEditIsItsTextEveryTime) {
  std::string code;
  for (int i = 0; i < 700; ++i) code += "int f" + std::to_string(i) + "() { return \"x\"; }\n";
  text::Buffer doc = text::Buffer::from_text(code);
  text::Buffer other = text::Buffer::from_text("a\r\nb \"quoted\"\r\nc\r\n");
  const Json slot_holder = {{"text", ""}};
  const auto written = [&](const text::Buffer& b) {
    Json message = {{"method", "didChange"}, {"params", slot_holder}};
    std::string out;
    lsp::append_compact_json(out, message, message["params"]["text"], b);
    message["params"]["text"] = b.text();
    return std::pair{out, message.dump()};
  };
  std::vector<text::Buffer> clones;
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"untouched", [] {}},
      {"typed into a line",
       [&] {
         doc.insert({699, 3}, "z\t");
       }},
      {"typed again in place",
       [&] {
         doc.insert({699, 4}, "\\");
       }},
      {"after a clone",
       [&] {
         clones.push_back(doc);
         doc.insert({10, 0}, "// note\n");
       }},
      {"lines removed across chunks",
       [&] {
         doc.delete_range({{200, 2}, {460, 5}});
       }},
      {"lines added",
       [&] {
         doc.insert({3, 1}, "\n\n\"\n");
       }},
      {"the other document",
       [&] {
         other.insert({1, 0}, "x");
       }},
      {"typed once more",
       [&] {
         doc.insert({0, 0}, "y");
       }},
  };
  for (const auto& [name, edit] : steps) {
    edit();
    for (const text::Buffer* b : {&doc, &other}) {
      auto [got, want] = written(*b);
      EXPECT_EQ(got, want) << name;
    }
  }
  auto [got, want] = written(clones.front());
  EXPECT_EQ(got, want) << "the clone, unchanged by the edits after it";
}

// A document sent piece by piece: the message around an empty slot, the count of its
// escaped text and the pieces, at any window, give the bytes of writing it whole, for
// a text kept as loaded (mixed line endings) with runs of other bytes, invalid ones and
// escapes at every place a window may end, and for a text kept in chunks.
TEST(CompactJson, ADocumentInPiecesIsTheDocumentWhole) {
  std::string mixed;
  for (int i = 0; i < 40; ++i)
    mixed += "l" + std::to_string(i) + " caf\xC3\xA9\xE2\x82\xAC\t\"q\"" + (i % 2 ? "\r\n" : "\n");
  mixed += "bad \xFF\xC3( end\r";
  std::string code;
  for (int i = 0; i < 700; ++i)
    code += "int f" + std::to_string(i) + "() { return \"\xC3\xA9\"; }\n";
  const text::Buffer loaded = text::Buffer::from_text(mixed);
  ASSERT_TRUE(loaded.loaded_text());
  text::Buffer chunked = text::Buffer::from_text(code);
  chunked.insert({5, 2}, "\\x");
  ASSERT_FALSE(chunked.loaded_text());
  for (const text::Buffer* b : {&loaded, static_cast<const text::Buffer*>(&chunked)}) {
    Json message = {{"method", "didOpen"}, {"params", {{"text", ""}, {"v", 1}}}};
    // A text in chunks is written by the library, so that its chunks are not yet kept
    // when the first pieces, not kept, are written.
    std::string whole;
    if (b->loaded_text()) {
      lsp::append_compact_json(whole, message, message["params"]["text"], *b);
    } else {
      Json filled = message;
      filled["params"]["text"] = b->text();
      whole = filled.dump();
    }
    std::string around = "x";
    const size_t gap = lsp::append_compact_json_around(around, message, message["params"]["text"]);
    around.erase(0, 1);
    for (bool keep : {false, true, false}) {
      const size_t size = lsp::escaped_size(*b, keep);
      EXPECT_EQ(around.size() + size, whole.size());
      for (size_t window : {1u, 3u, 7u, 64u, 1u << 20}) {
        std::string pieces;
        EXPECT_TRUE(lsp::each_escaped_piece(
            *b, window,
            [&](std::string_view piece) {
              pieces += piece;
              return true;
            },
            keep));
        EXPECT_EQ(pieces.size(), size) << window;
        EXPECT_EQ(around.substr(0, gap - 1) + pieces + around.substr(gap - 1), whole)
            << window << (keep ? " kept" : " not kept");
      }
    }
    // A piece refused stops the pieces.
    int calls = 0;
    EXPECT_FALSE(lsp::each_escaped_piece(*b, 16, [&](std::string_view) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
  }
}

}  // namespace
