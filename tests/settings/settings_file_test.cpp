/*
 * Checks the JSON text of the settings record, with no file or shared store involved:
 * render_settings turns a record into text, and parse_settings turns text back into a record or
 * gives nothing. The first tests fix the exact default text and use core::field_count and
 * settings::for_each_record to hold writer and reader to the record's own fields. The later ones
 * go through tables of literal texts. A field that the text lacks keeps its default, which many of
 * the comparisons rely on.
 */
#include "settings/settings_file.h"

#include <functional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/field_count.h"

using settings::parse_settings;
using settings::render_settings;
using settings::Settings;
using settings::Theme;

namespace {

// Compared byte for byte, so the two-space indent, the key order and the closing brace without a
// newline after it all count. A new field or a changed default has to be entered here as well.
const char* const kDefaultFile =
    "{\n"
    "  \"theme\": \"dark\",\n"
    "  \"opacity\": 80,\n"
    "  \"blur\": true,\n"
    "  \"editor_font_size\": 12.5,\n"
    "  \"terminal_font_size\": 12.5,\n"
    "  \"cursor_blink\": true,\n"
    "  \"file_icons\": true,\n"
    "  \"folder_icons\": true,\n"
    "  \"code_font\": null,\n"
    "  \"ui_font\": null,\n"
    "  \"icon_theme\": null,\n"
    "  \"format_on_save\": false,\n"
    "  \"ai_completions\": true,\n"
    "  \"minimap\": false\n"
    "}";

Settings with(const std::function<void(Settings&)>& change) {
  Settings s;
  change(s);
  return s;
}

}  // namespace

TEST(SettingsFile, DefaultsAreWrittenOneKeyALineInRecordOrder) {
  EXPECT_EQ(render_settings(Settings{}), kDefaultFile);
}

// A key that is written but not read back, or read back into another field, loses the
// value on the next start; an empty key is what a known-keys list one entry short writes.
TEST(SettingsFile, EveryFieldIsWrittenOnceUnderItsOwnKnownKey) {
  const std::string file = render_settings(Settings{});
  std::stringstream lines(file);
  std::vector<std::string> keys;
  for (std::string line; std::getline(lines, line);) {
    if (line == "{" || line == "}") continue;
    // The search finds the closing quote, so for the line of "blur" the index is 7 and the first 8
    // characters are the indent and the quoted key. JSON allows the leading spaces.
    const size_t colon = line.find("\": ");
    ASSERT_NE(colon, std::string::npos) << line;
    keys.push_back(nlohmann::json::parse(line.substr(0, colon + 1)).get<std::string>());
  }
  EXPECT_EQ(keys.size(), core::field_count<Settings>()) << file;
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size()) << file;
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(key.empty());
    // The reader checks the value of a key it knows and skips that of any other; no
    // setting takes this object.
    EXPECT_FALSE(parse_settings("{" + nlohmann::json(key).dump() + R"(: {"x": 1}})"));
  }
}

// A value of each type that differs from `v`.
settings::Theme another(settings::Theme v) {
  return v == Theme::Dark ? Theme::Transparent : Theme::Dark;
}
uint8_t another(uint8_t v) {
  return v == 50 ? 60 : 50;
}
float another(float v) {
  return v == 17.25f ? 9.5f : 17.25f;
}
bool another(bool v) {
  return !v;
}
std::optional<gui::SharedString> another(const std::optional<gui::SharedString>& v) {
  return gui::SharedString(v ? v->str() + " and more" : "Mono \"Sans\"");
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each setting changes its own line only, and that line read alone gives it back.
TEST(SettingsFile, EachSettingIsReadBackAloneFromItsOwnLine) {
  const std::vector<std::string> defaults = lines_of(render_settings(Settings{}));
  settings::for_each_record([&](const auto& record) {
    SCOPED_TRACE(record.key);
    Settings changed;
    // The field is reached through a pointer to member, and its type picks the overload of
    // another. Starting from the default value guarantees a visible difference in the text.
    changed.*record.field = another(changed.*record.field);
    const std::vector<std::string> written = lines_of(render_settings(changed));
    // Equal lengths are needed before the loop indexes both lists. A failed ASSERT returns from
    // this lambda alone, so the remaining records are still tried.
    ASSERT_EQ(written.size(), defaults.size());
    std::vector<std::string> differing;
    for (size_t i = 0; i < written.size(); ++i)
      if (written[i] != defaults[i]) differing.push_back(written[i]);
    ASSERT_EQ(differing.size(), 1u);
    std::string line = differing[0];
    // The comma belongs to the place in the file, not to the setting, and the reader rejects one
    // before a closing brace.
    if (line.ends_with(',')) line.pop_back();
    EXPECT_TRUE(line.starts_with("  \"" + std::string(record.key) + "\": ")) << line;
    EXPECT_EQ(parse_settings("{" + line + "}"), changed) << line;
  });
}

TEST(SettingsFile, FontSizesTakeTheShortestFormThatReadsBackWithAFraction) {
  // The expected text has the fewest digits that still give the same float, so 0.1f is 0.1 and not
  // its longer exact value. A whole number such as 14 keeps its .0.
  const std::pair<float, const char*> cases[] = {
      {12.5f, "12.5"}, {14.0f, "14.0"}, {12.3f, "12.3"}, {8.0f, "8.0"},
      {28.0f, "28.0"}, {0.1f, "0.1"},   {9.75f, "9.75"}, {13.333333f, "13.333333"}};
  for (const auto& [font_size, text] : cases) {
    SCOPED_TRACE(text);
    const float size = font_size;
    const std::string file = render_settings(with([&](Settings& s) { s.editor_font_size = size; }));
    EXPECT_NE(file.find(std::string("\"editor_font_size\": ") + text + ",\n"), std::string::npos)
        << file;
    const auto back = parse_settings(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->editor_font_size, size);
  }
}

TEST(SettingsFile, EveryValueSurvivesARoundTrip) {
  // Each of the 14 fields gets a value other than its default, so one that is lost on the way
  // shows up as a difference.
  const Settings s = with([](Settings& s) {
    s.theme = Theme::Transparent;
    s.opacity = 33;
    s.blur = false;
    s.editor_font_size = 17.25f;
    s.terminal_font_size = 9.0f;
    s.cursor_blink = false;
    s.file_icons = false;
    s.folder_icons = false;
    s.code_font = gui::SharedString("Fira \"Code\"\n\\ \x01 é");
    // An empty string is a value of its own, written as "" and kept apart from null.
    s.ui_font = gui::SharedString("");
    s.icon_theme = gui::SharedString("material-icons");
    s.format_on_save = true;
    s.ai_completions = false;
    s.minimap = true;
  });
  const std::string file = render_settings(s);
  EXPECT_NE(file.find(R"("code_font": "Fira \"Code\"\n\\ \u0001 é",)"), std::string::npos) << file;
  EXPECT_NE(file.find("\"ui_font\": \"\",\n"), std::string::npos);
  EXPECT_EQ(parse_settings(file), s);
}

TEST(SettingsFile, AcceptedForms) {
  struct Case {
    const char* text;
    std::function<void(Settings&)> expected;
  };
  const auto nothing = [](Settings&) {};
  // An array is read by position in record order, and the fields past its end keep their defaults,
  // so ["transparent", 50] sets theme and opacity. Font sizes take whole numbers and exponents
  // (8e1 is 80), and a theme may also be an object whose one key is the name and whose value is
  // null.
  const Case cases[] = {
      {"{}", nothing},
      {"[]", nothing},
      {R"(["transparent", 50])",
       [](Settings& s) {
         s.theme = Theme::Transparent;
         s.opacity = 50;
       }},
      {R"(["dark", 80, true, 12.5, 12.5, true, true, true, "Mono", null, "icons", true, true, true])",
       [](Settings& s) {
         s.code_font = gui::SharedString("Mono");
         s.icon_theme = gui::SharedString("icons");
         s.format_on_save = true;
         s.minimap = true;
       }},
      // Kept as read; the store clamps.
      {R"({"opacity": 5})", [](Settings& s) { s.opacity = 5; }},
      {R"({"opacity": 255})", [](Settings& s) { s.opacity = 255; }},
      {R"({"editor_font_size": 8e1, "terminal_font_size": 7})",
       [](Settings& s) {
         s.editor_font_size = 80;
         s.terminal_font_size = 7;
       }},
      {R"({"theme": {"transparent": null}})", [](Settings& s) { s.theme = Theme::Transparent; }},
      {R"({"theme": "transparent", "blur": false})",
       [](Settings& s) {
         s.theme = Theme::Transparent;
         s.blur = false;
       }},
      {R"({"later": [1, {"a": [true, {}]}], "minimap": true})",
       [](Settings& s) { s.minimap = true; }},
      {R"({"code_font": ""})", [](Settings& s) { s.code_font = gui::SharedString(""); }},
      {R"({"ui_font": null, "icon_theme": "x"})",
       [](Settings& s) { s.icon_theme = gui::SharedString("x"); }},
      {" \t\r\n{ \"blur\" :\tfalse }\r\n ", [](Settings& s) { s.blur = false; }},
      // Keys are case-sensitive: this one is unknown and skipped.
      {R"({"Minimap": true})", nothing},
      // Only the record's own keys must be unique.
      {R"({"extra": 1, "extra": 2})", nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_settings(c.text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, with(c.expected));
  }
}

TEST(SettingsFile, AnyFaultRejectsTheWholeFile) {
  // Among the less obvious faults: opacity refuses a fraction or exponent even when the value is
  // whole, as in 80.0 or 8e1; a theme object must have exactly one known name with null; a
  // repeated record key is an error, not an override; bytes that are not UTF-8 are refused even
  // under an unknown key.
  const char* const cases[] = {
      "",
      " \n\t ",
      "\xEF\xBB\xBF{}",
      R"({"theme": "Dark"})",
      R"({"theme": "light"})",
      R"({"theme": {}})",
      R"({"theme": {"dark": 1}})",
      R"({"theme": {"dark": null, "transparent": null}})",
      R"({"theme": {"light": null}})",
      R"({"theme": ["dark"]})",
      R"({"minimap": true, "minimap": false})",
      R"({"opacity": 300})",
      R"({"opacity": 50.5})",
      R"({"opacity": 80.0})",
      R"({"opacity": 8e1})",
      R"({"opacity": -1})",
      R"({"opacity": "80"})",
      R"({"editor_font_size": "12"})",
      R"({"editor_font_size": 1e400})",
      R"({"blur": 1})",
      R"({"blur": null})",
      R"({"blur": "true"})",
      R"({"code_font": 3})",
      R"({"code_font": ["Mono"]})",
      "{\"code_font\": \"\xFF\"}",
      "{\"later\": \"\xC0\x80\"}",
      R"({"blur": false,})",
      R"(["dark",])",
      R"({"blur": false)",
      R"({'blur': false})",
      "// note\n{}",
      "{} {}",
      "{}x",
      R"("dark")",
      "42",
      "null",
      "[null]",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_settings(text));
  }
  // One value more than there are records, the last one fit for the first field.
  nlohmann::ordered_json values = nlohmann::ordered_json::array();
  for (const auto& value : nlohmann::ordered_json::parse(render_settings(Settings{})))
    values.push_back(value);
  ASSERT_EQ(values.size(), settings::kRecordCount);
  // The array of exact length has to pass first, so that the refusal below can be put down to the
  // extra value.
  ASSERT_TRUE(parse_settings(values.dump()));
  values.push_back("dark");
  SCOPED_TRACE(values.dump());
  EXPECT_FALSE(parse_settings(values.dump()));
}
