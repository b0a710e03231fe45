// The state files read at start-up, each held to a size its format can need: a file of
// exactly its cap is read, one byte more and it is refused unread, as an unusable file
// (then set aside before the next write replaces it).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "settings/settings.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "workspace/project_list.h"
#include "workspace/saved_panel/store.h"
#include "workspace/session.h"

namespace {

namespace fs = std::filesystem;

// `text` followed by `pad` repeated, `size` bytes in all.
std::string padded(std::string text, char pad, size_t size) {
  text.resize(size, pad);
  return text;
}

TEST(StateFileCaps, AFileOneBytePastItsCapIsRefused) {
  test_support::TempDir dir;
  test_support::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", (dir / "config").string());
  const fs::path config = dir / "config" / "orvane-ide";
  fs::create_directories(config);
  fs::create_directories(dir / "project");
  struct Case {
    const char* file;
    std::string text;
    char pad;
    size_t cap;
    std::function<bool()> read;  // true when the content was taken
  };
  const Case cases[] = {
      {"session.json", R"({"zoom": 150})", ' ', workspace::Session::kMaxFileBytes,
       [] { return workspace::Session::load().zoom == 150; }},
      {"settings.json", R"({"editor_font_size": 20})", ' ', settings::kMaxFileBytes,
       [] {
         settings::load();
         return settings::current().editor_font_size == 20;
       }},
      {"saved.json", R"({"/p": [{"name": "G"}]})", '\n', workspace::saved_panel::kMaxFileBytes,
       [] { return workspace::saved_panel::load_all().size() == 1; }},
      {"projects.txt", (dir / "project").string() + "\n", '\n',
       workspace::ProjectList::kMaxFileBytes,
       [] {
         auto list = workspace::ProjectList::load();
         return list && list->roots.size() == 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::ofstream(config / c.file, std::ios::binary) << padded(c.text, c.pad, c.cap);
    EXPECT_TRUE(c.read());
    std::ofstream(config / c.file, std::ios::binary) << padded(c.text, c.pad, c.cap + 1);
    EXPECT_FALSE(c.read());
  }
}

}  // namespace
