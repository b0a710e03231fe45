// Sharing language servers among editors: one per (server root, server id), reused
// whatever its state, started without waiting for its program to be looked up, with an
// install offer only for a fresh failure that an install can mend.
#include <gtest/gtest.h>

#include "platform/tool_lookup.h"
#include "support/own_search_path.h"
#include "support/temp_dir.h"
#include "workspace/servers/lsp_host.h"

namespace {

namespace fs = std::filesystem;
namespace host = workspace::servers;
using Kind = host::Attachment::Kind;

class Registry : public testing::Test {
 protected:
  host::ServerRegistry registry{[this](const gui::Entity<lsp::LanguageServer>&, gui::App&) {
    ++observed;
    return gui::Subscription([this] { ++unobserved; });
  }};
  // Records the ids of the servers offered for installing.
  host::ServerRegistry::OfferInstall offer() {
    return [this](const lsp::ServerSpec& server, const std::optional<std::string>&, gui::App&) {
      offered.push_back(server.id);
    };
  }
  gui::App app;
  test_support::TempDir dir;
  int observed = 0;
  int unobserved = 0;
  std::vector<std::string> offered;
};

TEST_F(Registry, EditorsOutsideProjectsOrWithoutServersAreLeftOrDetached) {
  const std::vector<fs::path> roots = {dir / "p"};
  EXPECT_EQ(registry.ensure(std::nullopt, "C++", roots, app).kind, Kind::LeaveAlone);
  EXPECT_EQ(registry.ensure(dir / "elsewhere/a.cpp", "C++", roots, app).kind, Kind::LeaveAlone);
  EXPECT_EQ(registry.ensure(dir / "p/style.css", "CSS", roots, app).kind, Kind::Detach);
  EXPECT_EQ(registry.size(), 0u);
  EXPECT_EQ(observed, 0);
}

TEST_F(Registry, CAndCppFilesOfOneProjectShareAServer) {
  // The roots don't exist, so the servers fail to start; the registry keeps them all the same.
  const std::vector<fs::path> roots = {dir / "p"};
  auto c = registry.ensure(dir / "p/src/a.c", "C", roots, app, offer());
  auto cpp = registry.ensure(dir / "p/include/b.hpp", "C++", roots, app, offer());
  ASSERT_EQ(c.kind, Kind::Link);
  ASSERT_EQ(cpp.kind, Kind::Link);
  EXPECT_EQ(*c.server, *cpp.server);
  app.run_until_parked();
  EXPECT_TRUE(offered.empty());  // clangd has no install command
  EXPECT_EQ(registry.size(), 1u);
  EXPECT_EQ(observed, 1);
  EXPECT_EQ(c.server->read(app).root(), dir / "p");
  EXPECT_TRUE(registry.find({dir / "p", "clangd"}));
}

TEST_F(Registry, TheInnermostProjectGivesTheRoot) {
  const std::vector<fs::path> roots = {dir / "outer/inner", dir / "outer", dir / "outer/"};
  EXPECT_EQ(host::project_of(dir / "outer/inner/x.c", roots), dir / "outer/inner");
  // Among equal roots the later one wins.
  EXPECT_EQ(host::project_of(dir / "outer/y.c", roots), dir / "outer/");
  EXPECT_EQ(host::project_of(dir / "other/y.c", roots), std::nullopt);
  auto inner = registry.ensure(dir / "outer/inner/x.c", "C", roots, app);
  ASSERT_EQ(inner.kind, Kind::Link);
  EXPECT_EQ(inner.server->read(app).root(), dir / "outer/inner");
}

TEST_F(Registry, AMissingServerIsOfferedOnceItsLookupEndsAndNotStartedAgain) {
  const test_support::OwnSearchPath search_path(dir / "bin");
  const std::vector<fs::path> roots = {dir / "py"};
  auto first = registry.ensure(dir / "py/a.py", "Python", roots, app, offer());
  ASSERT_EQ(first.kind, Kind::Link);
  // The program is looked up on the background pool: until that job is back the server is
  // starting, and nothing is known to offer.
  EXPECT_TRUE(first.server->read(app).launching());
  EXPECT_EQ(first.server->read(app).status(), lsp::ServerStatus::starting());
  EXPECT_TRUE(offered.empty());
  app.run_until_parked();
  EXPECT_FALSE(first.server->read(app).launching());
  EXPECT_EQ(first.server->read(app).status(),
            lsp::ServerStatus::failed("pyright-langserver isn't installed"));
  EXPECT_EQ(offered, std::vector<std::string>{"python"});

  auto second = registry.ensure(dir / "py/b.py", "Python", roots, app, offer());
  app.run_until_parked();
  EXPECT_EQ(*second.server, *first.server);
  EXPECT_EQ(offered.size(), 1u);
  EXPECT_EQ(observed, 1);

  // A server without an install command is reported by its status alone.
  auto lua = registry.ensure(dir / "py/init.lua", "Lua", roots, app, offer());
  app.run_until_parked();
  EXPECT_EQ(lua.server->read(app).status(),
            lsp::ServerStatus::failed("lua-language-server isn't installed"));
  EXPECT_EQ(offered.size(), 1u);
}

TEST_F(Registry, AServerWhoseProgramIsFoundIsNotOffered) {
  if (!platform::find_executable("rust-analyzer")) GTEST_SKIP() << "rust-analyzer isn't installed";
  fs::create_directories(dir / "rs");
  const std::vector<fs::path> roots = {dir / "rs"};
  auto rust = registry.ensure(dir / "rs/main.rs", "Rust", roots, app, offer());
  app.run_until_parked();
  EXPECT_FALSE(rust.server->read(app).launching());
  EXPECT_FALSE(rust.server->read(app).program_missing());
  EXPECT_TRUE(offered.empty());
}

TEST_F(Registry, ServersGoWithTheirProjectOrAReinstall) {
  const std::vector<fs::path> roots = {dir / "a", dir / "b"};
  registry.ensure(dir / "a/x.c", "C", roots, app);
  registry.ensure(dir / "b/x.c", "C", roots, app);
  registry.ensure(dir / "b/x.ts", "TypeScript", roots, app);
  ASSERT_EQ(registry.size(), 3u);
  registry.remove_project(dir / "b");
  EXPECT_EQ(registry.size(), 1u);
  EXPECT_EQ(unobserved, 2);
  registry.remove_server("clangd");
  EXPECT_EQ(registry.size(), 0u);
  EXPECT_EQ(unobserved, 3);
  // A fresh attach starts a new server.
  registry.ensure(dir / "a/x.c", "C", roots, app);
  EXPECT_EQ(observed, 4);
}

}  // namespace

namespace {

TEST(RestartBudget, AtMostThreeStartsInAnyMinute) {
  host::RestartBudget budget;
  const gui::Instant t0{};
  using std::chrono::seconds;
  const std::pair<int, bool> takes[] = {{0, true},   {10, true},  {20, true},  {59, false},
                                        {60, true},  {61, false}, {69, false}, {70, true},
                                        {75, false}, {200, true}};
  for (auto [at, allowed] : takes) EXPECT_EQ(budget.take(t0 + seconds(at)), allowed) << at;
}

}  // namespace
