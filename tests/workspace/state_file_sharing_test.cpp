// State files that every window of the account reads, changes and writes whole: two
// windows changing one at the same moment each keep their change.
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ai/json.h"
#include "ai/mcp/trust.h"
#include "ai/memory.h"
#include "platform/fs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "workspace/saved_panel/store.h"

namespace {

namespace fs = std::filesystem;

// Says yes to every project file.
struct Yes : ai::mcp::TrustPrompt {
  bool ask(const fs::path&, const std::vector<ai::mcp::ServerLaunch>&) override { return true; }
};

// Two threads stand for the windows. Each change adds an entry of its own, so a write that
// overwrote the other thread's would leave fewer than 30 entries at the end.
TEST(SharedStateFiles, TwoWindowsChangingOneFileAtOnceKeepEveryChange) {
  test_support::TempDir tmp;
  test_support::ScopedEnv env;
  // The saved-panel calls take no file path, so this variable is what points them at the test's
  // folder.
  env.set("XDG_CONFIG_HOME", (tmp.path() / "config").string());
  const fs::path config = tmp.path() / "config" / "orvane-ide";
  fs::create_directories(config);
  constexpr int kChanges = 15;
  struct Case {
    const char* file;
    // Window `w` makes its change `i`.
    std::function<void(int w, int i)> change;
    // How many changes the file holds.
    std::function<size_t()> count;
  };
  const fs::path notes = config / "memory" / "user.md";
  const Case cases[] = {
      {"saved.json",
       [&](int w, int i) {
         // Window 1's change 4 saves under the path "p1-4"; no two changes share a path, so none
         // replaces another's entry.
         EXPECT_TRUE(workspace::saved_panel::save_groups(
                         tmp.path() / ("p" + std::to_string(w) + "-" + std::to_string(i)),
                         {{"group", {}, true}})
                         .ok());
       },
       [] { return workspace::saved_panel::load_all().size(); }},
      {"memory notes",
       [&](int w, int i) {
         EXPECT_TRUE(
             ai::memory::remember(notes, "note " + std::to_string(w) + "-" + std::to_string(i))
                 .ok());
       },
       [&] {
         // Counts one line break for each note; an unreadable file counts as 0.
         std::string text = platform::read_file(notes).value_or("");
         return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
       }},
      {"mcp-trust.json",
       [&](int w, int i) {
         // A new book for each change leaves the file as the only thing the two threads share.
         ai::mcp::TrustBook book(std::make_shared<Yes>(), config / "mcp-trust.json");
         const fs::path file =
             tmp.path() / ("p" + std::to_string(w) + "-" + std::to_string(i)) / ".mcp.json";
         EXPECT_TRUE(book.trusted(file, "content", {{"x", "x", {}, "/"}}));
       },
       [&] {
         // Parsing without exceptions turns a torn file into a non-object, which counts as 0 and
         // fails the comparison.
         ai::Json store = ai::Json::parse(
             platform::read_file(config / "mcp-trust.json").value_or("{}"), nullptr, false);
         return store.is_object() && store.contains("trusted") ? store["trusted"].size() : 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::thread> windows;
    for (int w = 0; w < 2; ++w)
      windows.emplace_back([&c, w] {
        for (int i = 0; i < kChanges; ++i) c.change(w, i);
      });
    // Both threads must finish before the count, and while `c` still exists.
    for (std::thread& t : windows) t.join();
    EXPECT_EQ(c.count(), size_t{2 * kChanges});
  }
}

}  // namespace
