#include "actions/app_commands.h"
#include "actions/commands.h"
#include "actions/editor_commands.h"
#include "actions/register.h"
#include "actions/terminal_commands.h"
#include "actions/text_input_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

class Actions : public ::testing::Test {
 protected:
  void SetUp() override { actions::register_all(); }
  gui::ActionRegistry& registry = gui::ActionRegistry::global();
};

TEST_F(Actions, EveryNameResolvesToItsAction) {
  std::set<std::string> namespaces;
  size_t own = 0;
  for (auto& name : registry.names()) {
    if (name.rfind("gui::", 0) == 0) continue;
    ++own;
    namespaces.insert(name.substr(0, name.find("::")));
    auto built = registry.build(name);
    ASSERT_TRUE(built.ok()) << name;
    EXPECT_EQ((*built)->name(), name);
    EXPECT_TRUE((*built)->equals(*(*built)->boxed_clone()));
  }
  EXPECT_EQ(own, actions::commands().size());
  EXPECT_EQ(namespaces.size(), 19u);
  EXPECT_TRUE(registry.find("editor::Newline"));
  EXPECT_TRUE(registry.find("text_input::NewLine"));
  EXPECT_FALSE(registry.find("editor::NewLine"));
  EXPECT_FALSE(registry.build("editor::NoSuchThing").ok());
}

// A mistyped key or context in a record would be dropped at start-up with a log line.
TEST_F(Actions, EveryRecordsKeysParse) {
  using actions::Feature;
  size_t keys = 0;
  for (const actions::Command& c : actions::commands()) keys += c.details.keys.size();
  size_t bound = 0;
  for (Feature f : {Feature::App, Feature::TextInput, Feature::SelectableText, Feature::Editor,
                    Feature::Terminal, Feature::Workspace, Feature::Palette, Feature::Launcher,
                    Feature::Explorer, Feature::GitPanel, Feature::BrowserPage}) {
    for (const auto& b : actions::default_bindings(f)) {
      EXPECT_TRUE(b.ok()) << (b.ok() ? "" : b.message());
      ++bound;
    }
  }
  // Each key is bound by exactly one table.
  EXPECT_EQ(bound, keys);
}

TEST_F(Actions, BuildingIgnoresTheValue) {
  for (const nlohmann::json& value :
       {nlohmann::json(nullptr), nlohmann::json{{"any", 1}, {"keys", "x"}}, nlohmann::json(42)}) {
    auto built = registry.build("app::Quit", value);
    ASSERT_TRUE(built.ok());
    EXPECT_TRUE((*built)->equals(app::Quit()));
  }
}

TEST_F(Actions, RecordsDeclareNothingBeyondNameAndBuilder) {
  auto* r = registry.find("editor::Copy");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->type_id, editor::Copy::static_type_id());
  EXPECT_FALSE(r->json_schema);
  EXPECT_TRUE(r->deprecated_aliases.empty());
  EXPECT_FALSE(r->deprecation_message);
  EXPECT_FALSE(r->documentation);
}

TEST_F(Actions, EqualityComparesTypes) {
  EXPECT_FALSE(editor::Copy().equals(text_input::Copy()));
  EXPECT_TRUE(editor::Copy().equals(editor::Copy()));
  EXPECT_FALSE(editor::SelectAll().equals(terminal::SelectAll()));
  EXPECT_FALSE(editor::Newline().equals(text_input::NewLine()));
}

namespace fs = std::filesystem;

// An action type as the sources declare it: its name and its file under src/.
struct Declared {
  std::string name;
  fs::path file;
};

// Every `GUI_ACTION` of the program's sources; the gui framework registers its own.
std::vector<Declared> declared_actions() {
  const fs::path src = fs::path(ORVANE_SOURCE_DIR) / "src";
  std::vector<Declared> out;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const fs::path file = fs::relative(entry.path(), src);
    if (!entry.is_regular_file() || *file.begin() == "gui") continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find("GUI_ACTION(");
      if (at == std::string::npos || line.find("//") < at) continue;
      const size_t open = line.find('"', at);
      const size_t close = line.find('"', open + 1);
      if (close == std::string::npos) continue;
      out.push_back({line.substr(open + 1, close - open - 1), file});
    }
  }
  return out;
}

// The namespace an action's name starts with.
std::string namespace_of(std::string_view name) {
  if (name.rfind("::", 0) == 0) name.remove_prefix(2);
  return std::string(name.substr(0, name.find("::")));
}

// An action type without a record is unknown to the registry, the palette and the key
// tables; one declared outside the header of its namespace is one a newcomer misses.
TEST(ActionRecords, EveryDeclaredActionHasOneRecordInItsNamespacesHeader) {
  std::map<std::string, int> records;
  for (const actions::Command& c : actions::commands()) ++records[std::string(c.action->name())];
  const std::vector<Declared> declared = declared_actions();
  ASSERT_FALSE(declared.empty());
  std::set<std::string> names;
  for (const Declared& d : declared) {
    EXPECT_EQ(records[d.name], 1) << d.name << " (" << d.file.string() << ") needs one record";
    EXPECT_EQ(d.file, fs::path("actions") / (namespace_of(d.name) + "_commands.h")) << d.name;
    EXPECT_TRUE(names.insert(d.name).second) << d.name << " is declared twice";
  }
  for (const auto& [name, count] : records) EXPECT_TRUE(names.count(name)) << name;
}

// A header of actions/ named as a header elsewhere under src/ is (an `editor.h` beside
// `editor/editor.h`) sends a newcomer to the wrong file: each is the only one of its name.
TEST(ActionRecords, NoActionHeaderSharesItsFileNameWithAnotherHeader) {
  const fs::path src = fs::path(ORVANE_SOURCE_DIR) / "src";
  std::map<std::string, std::vector<fs::path>> headers;
  for (const auto& entry : fs::recursive_directory_iterator(src))
    if (entry.is_regular_file() && entry.path().extension() == ".h")
      headers[entry.path().filename().string()].push_back(fs::relative(entry.path(), src));
  size_t own = 0;
  for (const auto& entry : fs::directory_iterator(src / "actions")) {
    if (entry.path().extension() != ".h") continue;
    ++own;
    std::string all;
    for (const fs::path& p : headers[entry.path().filename().string()]) all += " " + p.string();
    EXPECT_EQ(headers[entry.path().filename().string()].size(), 1u) << "shared by" << all;
  }
  EXPECT_GT(own, 0u);
}

}  // namespace
