/*
 * Checks how the AI settings record is turned into JSON and back, kept in ai.json and in an App's
 * global value, and used to pick a model, key and base address. The text tests work on strings
 * alone, while the AiConfigFile tests go through a real file found by way of XDG_CONFIG_HOME.
 * There load() reads the disk, and save() and update() write the file and set the current value of
 * the App they are given. The key and address tests set environment variables for each case,
 * because the results depend on them.
 */
#include "ai/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ai/client/keys.h"
#include "ai/fake_service.h"
#include "ai/json.h"
#include "gui/app.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using ai::AiConfig;
using ai::Provider;
using ai::ThinkingLevel;
using ai::ToolAccess;
using test_support::ScopedEnv;

namespace {

// A settings folder of its own under a fresh XDG_CONFIG_HOME.
class AiConfigFile : public ::testing::Test {
 protected:
  // Has to match the path the settings code builds from XDG_CONFIG_HOME; otherwise put() would
  // write a file that load() never looks at.
  fs::path file() const { return root_ / "orvane-ide" / "ai.json"; }
  // Creates the folder first, since an ofstream makes no directories and a failed open would go
  // unnoticed here. The stream is a temporary, so the text is flushed and closed before put()
  // returns. A second call replaces the earlier content.
  void put(const std::string& text) {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << text;
  }
  // The order of these members matters: root_ copies the path of box_, and env_ takes its value
  // from root_. Destruction runs the other way, so env_ goes before the folder does.
  test_support::TempDir box_;
  fs::path root_ = box_.path();
  ScopedEnv env_{"XDG_CONFIG_HOME", root_.string()};
  gui::App app_;
};

}  // namespace

TEST(AiConfigText, DefaultsFileIsPrettyWithEveryKeyInOrder) {
  // An exact comparison, so it also fixes the two-space indent, null for a key that isn't set, and
  // no newline after the closing brace.
  EXPECT_EQ(ai::config_file_text(AiConfig::defaults()),
            "{\n"
            "  \"provider\": \"openrouter\",\n"
            "  \"api_key\": null,\n"
            "  \"model\": \"anthropic/claude-sonnet-5.5\",\n"
            "  \"thinking\": \"auto\",\n"
            "  \"access\": \"ask\",\n"
            "  \"completion_model\": \"deepseek/deepseek-v4.1-flash-1017\",\n"
            "  \"local_url\": \"http://127.0.0.1:11434/v1\",\n"
            "  \"local_model\": \"\",\n"
            "  \"local_completion_model\": \"\"\n"
            "}");
}

TEST(AiConfigText, RoundTripsEveryMemberUntouched) {
  // None of these values is the one the defaults write, so a member lost on the way shows up. The
  // spaces around the key and the address must survive: trimming happens on use, in api_key() and
  // base_url(), not in the file.
  AiConfig c;
  c.provider = Provider::Local;
  c.api_key = "  sk-spaces  ";
  c.model = "m";
  c.thinking = ThinkingLevel::Minimal;
  c.access = ToolAccess::Full;
  c.completion_model = "c";
  c.local_url = " http://h:1/v1/ ";
  c.local_model = "llama3.2";
  c.local_completion_model = "qwen2.5-coder:1.5b";
  Result<AiConfig> back = ai::parse_config(ai::config_file_text(c));
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(*back, c);
}

TEST(AiConfigText, ReadingRules) {
  struct Case {
    const char* text;
    bool ok;
  };
  // Unknown keys and trailing whitespace are accepted. One bad value rejects the whole text, even
  // beside a good provider: names are case-sensitive, a repeated key is an error, and so are a
  // byte order mark and text after the object. In the last case 0xC3 opens a two-byte UTF-8
  // sequence that 0x28 can't continue.
  const Case cases[] = {
      {R"({"provider": "local"})", true},
      {R"({"provider": "local", "future_key": [1, {"x": 2}]})", true},
      {"{\"access\": \"full\"}  \n\t", true},
      {R"({"thinking": "extreme", "provider": "local"})", false},
      {R"({"provider": "Local"})", false},
      {"\xEF\xBB\xBF{\"provider\": \"local\"}", false},
      {R"({"provider": "local", "provider": "openrouter"})", false},
      {R"({"provider": "local"} x)", false},
      {R"({"model": 5})", false},
      {R"({"api_key": 5})", false},
      {R"(["provider"])", false},
      {"{\"model\": \"\xC3\x28\"}", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ai::parse_config(c.text).ok(), c.ok) << c.text;
  }
  // A missing key isn't an error; its member keeps the value a fresh AiConfig has.
  Result<AiConfig> only_provider = ai::parse_config(R"({"provider": "local"})");
  ASSERT_TRUE(only_provider.ok());
  AiConfig expected;
  expected.provider = Provider::Local;
  EXPECT_EQ(*only_provider, expected);
}

TEST_F(AiConfigFile, LoadFallsBackToDefaultsForAnInvalidFileAsAWhole) {
  // Only "HIGH" is wrong here, yet the valid provider and model are dropped with it, so a
  // half-read record never comes out of load().
  put(R"({"provider": "local", "model": "kept?", "thinking": "HIGH"})");
  EXPECT_EQ(AiConfig::load(), AiConfig::defaults());
  put(R"({"provider": "local", "api_key": null, "model": "x"})");
  AiConfig loaded = AiConfig::load();
  EXPECT_EQ(loaded.provider, Provider::Local);
  EXPECT_EQ(loaded.model, "x");
  EXPECT_EQ(loaded.thinking, ThinkingLevel::Auto);
}

TEST_F(AiConfigFile, LoadWithoutAFileGivesDefaults) {
  EXPECT_EQ(AiConfig::load(), AiConfig::defaults());
}

TEST_F(AiConfigFile, SaveWritesAPrivateFileAndBecomesCurrent) {
  // No value has been set in this App yet, and current() still answers, with the defaults.
  EXPECT_EQ(AiConfig::current(app_), AiConfig::defaults());
  int notified = 0;
  gui::Subscription watching = app_.observe_global<AiConfig>([&](gui::App&) { ++notified; });
  AiConfig c = AiConfig::current(app_);
  c.api_key = "sk-secret";
  AiConfig::save(c, app_);
  EXPECT_EQ(AiConfig::current(app_), c);
  // Read straight after save(), so the observer must have run by the time save() returns, and just
  // once.
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(test_support::read_all(file()), ai::config_file_text(c));
  struct stat st;
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(AiConfig::load(), c);
  // Nothing but the file and its lock is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(file().parent_path()))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives entries in no fixed order, so they are sorted before comparing; "."
  // comes before "a" in byte order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".ai.json.lock", "ai.json"}));
}

TEST_F(AiConfigFile, SaveKeepsKeysTheRecordDoesNotOwnInTheirPlaces) {
  put(R"({"note": "mine", "provider": "local", "future": {"x": [1, 2.5]}, "access": "full"})");
  AiConfig c = AiConfig::load();
  c.model = "other/model";
  AiConfig::save(c, app_);
  const std::string written = test_support::read_all(file());
  // Keys the program doesn't know are no reason to set a file aside.
  EXPECT_FALSE(fs::exists(file().string() + ".invalid"));
  ASSERT_TRUE(ai::parse_config(written).ok());
  EXPECT_EQ(*ai::parse_config(written), c);
  const ai::Json file_json = ai::parse_json(written).value();
  std::vector<std::string> keys;
  for (const auto& [key, value] : file_json.items()) keys.push_back(key);
  // Keys already in the file stay where they are. A missing one goes in just before the next known
  // key the file has: api_key, model and thinking land ahead of access, not right behind provider.
  // The four that follow access in the written order go to the end.
  EXPECT_EQ(keys, (std::vector<std::string>{"note", "provider", "future", "api_key", "model",
                                            "thinking", "access", "completion_model", "local_url",
                                            "local_model", "local_completion_model"}));
  // Compares parsed values, so the spacing inside a foreign key may change but its content may
  // not.
  EXPECT_EQ(file_json.at("future"), ai::parse_json(R"({"x": [1, 2.5]})").value());
  EXPECT_EQ(file_json.at("note"), "mine");
}

TEST_F(AiConfigFile, SaveMakesAnOpenFilePrivateBeforeAKeyGoesIn) {
  put("{}");
  // Sets the mode outright, because the one put() leaves depends on the umask of whoever runs the
  // test.
  ASSERT_EQ(chmod(file().c_str(), 0644), 0);
  AiConfig c;
  c.api_key = "sk-secret";
  AiConfig::save(c, app_);
  struct stat st;
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(AiConfig::load(), c);
}

TEST_F(AiConfigFile, SaveSetsAnUnreadableFileAsideInsteadOfDestroyingIt) {
  // The double comma makes the text unparsable. Its bytes must turn up unchanged under the
  // .invalid name, and the new ai.json starts afresh with nothing merged from them.
  const std::string broken = "{\"provider\": \"local\",, oops";
  put(broken);
  EXPECT_EQ(AiConfig::load(), AiConfig::defaults());
  AiConfig::save(AiConfig::defaults(), app_);
  EXPECT_EQ(test_support::read_all(file().string() + ".invalid"), broken);
  EXPECT_EQ(test_support::read_all(file()), ai::config_file_text(AiConfig::defaults()));
}

// Two windows of one account on one settings folder, each with the settings it read at
// its start: each change goes on top of what the file holds then, so neither undoes the
// other's, the keys the program does not own stay, and the window that wrote shows both.
TEST_F(AiConfigFile, TwoWindowsChangeOnlyTheirOwnChoice) {
  put(R"({"note": "mine", "access": "full"})");
  gui::App other;
  app_.set_global(AiConfig::load());
  other.set_global(AiConfig::load());
  ASSERT_TRUE(AiConfig::update([](AiConfig& c) { c.access = ToolAccess::Ask; }, app_));
  // The record in this window still says Full, as read at the start. Writing it out whole would
  // undo the Ask just saved, so the change has to be applied to what the file holds now.
  ASSERT_TRUE(AiConfig::update([](AiConfig& c) { c.thinking = ThinkingLevel::Low; }, other));
  ASSERT_TRUE(AiConfig::update([](AiConfig& c) { c.api_key = "sk-a"; }, app_));
  ASSERT_TRUE(AiConfig::update([](AiConfig& c) { c.provider = Provider::Local; }, other));
  AiConfig both;
  both.access = ToolAccess::Ask;
  both.thinking = ThinkingLevel::Low;
  both.api_key = "sk-a";
  both.provider = Provider::Local;
  EXPECT_EQ(AiConfig::load(), both);
  // Only the window that wrote last is compared; the last write through app_ came before the
  // provider changed.
  EXPECT_EQ(AiConfig::current(other), both);
  const ai::Json written = ai::parse_json(test_support::read_all(file())).value();
  EXPECT_EQ(written.at("note"), "mine");
  struct stat st;
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A file that does not parse is set aside once, and the change goes on top of the
// window's own settings.
TEST_F(AiConfigFile, AnUpdateSetsAnUnreadableFileAsideAndStartsFromTheWindowsSettings) {
  const std::string broken = "{\"access\": \"ask\",, oops";
  put(broken);
  AiConfig mine;
  // This model is neither in the broken file nor among the defaults, so finding it after load()
  // shows that the update started from the App's value.
  mine.model = "mine";
  app_.set_global(mine);
  ASSERT_TRUE(AiConfig::update([](AiConfig& c) { c.thinking = ThinkingLevel::High; }, app_));
  mine.thinking = ThinkingLevel::High;
  EXPECT_EQ(test_support::read_all(file().string() + ".invalid"), broken);
  EXPECT_EQ(AiConfig::load(), mine);
}

TEST_F(AiConfigFile, WithoutASettingsFolderSaveOnlyChangesTheCurrentValue) {
  // Both variables have to go, as either one can lead to a settings folder. These locals override
  // the fixture's XDG_CONFIG_HOME for the rest of the test.
  ScopedEnv no_xdg("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_FALSE(AiConfig::path());
  AiConfig c;
  c.model = "changed";
  AiConfig::save(c, app_);
  EXPECT_EQ(AiConfig::current(app_).model, "changed");
  EXPECT_FALSE(fs::exists(root_ / "orvane-ide"));
  // load() looks at the disk and not at the App, so it still gives the defaults after the current
  // value has changed.
  EXPECT_EQ(AiConfig::load(), AiConfig::defaults());
}

TEST(AiConfigModels, ChatModelFollowsTheProvider) {
  AiConfig c;
  c.model = "router-model";
  c.provider = Provider::Local;
  // Writes the member that belongs to the current provider, so each provider keeps its own choice
  // and switching back finds the earlier one.
  c.set_chat_model("llama3.2");
  EXPECT_EQ(c.model, "router-model");
  EXPECT_EQ(c.local_model, "llama3.2");
  EXPECT_EQ(c.chat_model_id(), "llama3.2");
  c.provider = Provider::OpenRouter;
  EXPECT_EQ(c.chat_model_id(), "router-model");
}

TEST(AiConfigModels, LocalCompletionModelFallsBackToTheChatModelWhenBlank) {
  AiConfig c;
  c.provider = Provider::Local;
  c.local_model = "chat";
  // Spaces alone count as blank. The fallback applies to the local provider; OpenRouter takes
  // completion_model as it stands.
  c.local_completion_model = "  ";
  EXPECT_EQ(c.completion_model_id(), "chat");
  c.local_completion_model = "coder";
  EXPECT_EQ(c.completion_model_id(), "coder");
  c.provider = Provider::OpenRouter;
  EXPECT_EQ(c.completion_model_id(), c.completion_model);
}

TEST(AiClientKeys, ApiKeyIsTrimmedAndFallsBackToTheEnvironment) {
  struct Case {
    std::optional<std::string> setting;
    std::optional<std::string> env;
    std::optional<std::string> expected;
  };
  // A setting that isn't blank after trimming wins over the variable, which is trimmed too. Blank
  // on both sides means no key, and so does a variable holding 0xFF, a byte that UTF-8 never
  // contains.
  const Case cases[] = {
      {"  sk-a  ", std::nullopt, "sk-a"},   {"   ", "  sk-env ", "sk-env"},
      {std::nullopt, "sk-env", "sk-env"},   {"sk-a", "sk-env", "sk-a"},
      {"  ", " \t", std::nullopt},          {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "\xFF", std::nullopt},
  };
  for (const Case& c : cases) {
    ScopedEnv env("OPENROUTER_API_KEY", c.env);
    AiConfig config;
    config.api_key = c.setting;
    EXPECT_EQ(ai::client::api_key(config), c.expected) << c.setting.value_or("<none>");
    // The provider is left at its default, for which being ready means having a key.
    EXPECT_EQ(config.is_ready(), c.expected.has_value());
  }
}

TEST(AiClientKeys, BaseUrlByProvider) {
  struct Case {
    Provider provider;
    std::string local_url;
    std::optional<std::string> env;
    std::string expected;
  };
  const Case cases[] = {
      {Provider::Local, "   ", "http://ignored", "http://127.0.0.1:11434/v1"},
      {Provider::Local, " http://box:8080/v1// ", std::nullopt, "http://box:8080/v1"},
      {Provider::OpenRouter, "", std::nullopt, "https://openrouter.ai/api/v1"},
      {Provider::OpenRouter, "", "  ", "https://openrouter.ai/api/v1"},
      {Provider::OpenRouter, "", "http://127.0.0.1:9/api/v1/", "http://127.0.0.1:9/api/v1"},
  };
  for (const Case& c : cases) {
    ScopedEnv env("OPENROUTER_BASE_URL", c.env);
    AiConfig config;
    config.provider = c.provider;
    config.local_url = c.local_url;
    EXPECT_EQ(ai::client::base_url(config), c.expected);
  }
}

TEST(AiClientKeys, LocalReadinessNeedsOnlyAnAddress) {
  // Keeps a key from the developer's own environment out, so readiness can't come from there.
  ScopedEnv env("OPENROUTER_API_KEY", std::nullopt);
  AiConfig c;
  c.provider = Provider::Local;
  EXPECT_TRUE(c.is_ready());
  // A blank address means not ready, even though base_url() would still return the default one.
  c.local_url = " ";
  EXPECT_FALSE(c.is_ready());
}

TEST(AiClientKeys, ReasoningObjectPerLevel) {
  // Auto yields no object at all, which differs from Off, where an object says outright that
  // reasoning is disabled.
  EXPECT_EQ(ai::client::reasoning_for(ThinkingLevel::Auto), std::nullopt);
  EXPECT_EQ(ai::to_compact(*ai::client::reasoning_for(ThinkingLevel::Off)), R"({"enabled":false})");
  EXPECT_EQ(ai::to_compact(*ai::client::reasoning_for(ThinkingLevel::Minimal)),
            R"({"effort":"minimal"})");
  EXPECT_EQ(ai::to_compact(*ai::client::reasoning_for(ThinkingLevel::High)),
            R"({"effort":"high"})");
}
