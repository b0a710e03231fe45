#include "actions/actions.h"
#include "actions/commands.h"

#include <gtest/gtest.h>

#include <set>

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

}  // namespace
