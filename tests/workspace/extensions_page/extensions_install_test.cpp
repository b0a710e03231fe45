// Installing and removing extensions: GitHub archives served from 127.0.0.1 and local
// folders, ".source", updates that replace the old copy (and keep it when the new one
// is bad), hostile archives refused, removal, the catalogue, and the status line of
// the extensions page's model.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "extensions/installed.h"
#include "gui/test.h"
#include "settings/settings.h"
#include "settings/update.h"
#include "support/deep_json.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "ui/file_icons.h"
#include "workspace/extensions_page/catalog.h"
#include "workspace/extensions_page/download.h"
#include "workspace/extensions_page/extension_fixtures.h"
#include "workspace/extensions_page/install.h"
#include "workspace/extensions_page/model.h"

namespace {

namespace fs = std::filesystem;
namespace xp = workspace::extensions_page;
using extension_fixtures::ArchiveServer;
using extension_fixtures::Entry;
using extension_fixtures::tar_gz;
using test_support::ScopedEnv;
using test_support::TempDir;

// An ofstream doesn't create missing folders, so the parents are made first. An existing file is
// truncated, which lets a test call this again to change a manifest it wrote earlier.
void write(const fs::path& file, const std::string& text = "") {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The id names the installed folder: the tests look for root() / "ocean" even when the source is a
// temp folder with another name.
const std::string kOcean = "id = \"ocean\"\nname = \"Ocean\"\nversion = \"1\"\n[icons]\n";

// GitHub wraps a repository in a single top folder, so the entries here share one. Tests that need
// a bad archive append to this list.
std::vector<Entry> ocean_archive(const std::string& top = "ocean-main") {
  return {{Entry::Kind::Folder, top + "/", ""},
          {Entry::Kind::File, top + "/extension.toml", kOcean},
          {Entry::Kind::File, top + "/icons/file.svg", "<svg/>"}};
}

// Member order matters. The server is up before the constructor body asks for its url(), and
// saved_ is read before that body redirects the environment. Destruction runs the other way: the
// server stops, the variables are restored, then the temp folder goes.
class ExtensionsInstallTest : public ::testing::Test {
 protected:
  ExtensionsInstallTest() {
    env_.set("XDG_DATA_HOME", data_.path().string());
    env_.set("XDG_CONFIG_HOME", (data_ / "config").string());
    env_.set("ORVANE_GITHUB_URL", server_.url());
    env_.set("ORVANE_EXTENSIONS_CATALOG_URL", server_.url() + "/catalog.json");
  }
  ~ExtensionsInstallTest() override {
    // Tests choose an icon theme in the current settings, which would otherwise carry over into
    // the next test.
    settings::replace_current(saved_);
    extensions::reload();
  }
  // Must match where the installer puts extensions below XDG_DATA_HOME, which the constructor
  // points at data_.
  fs::path root() { return data_.path() / "orvane-ide" / "extensions"; }
  // The text must be one that parses; refused texts belong to the ExtensionSource tests. The
  // install has finished, on disk too, when this returns.
  Result<extensions::Manifest> install(const std::string& text) {
    auto source = xp::ExtensionSource::parse(text);
    EXPECT_TRUE(source) << text;
    return xp::install(*source);
  }
  // The name carries the process id, and the install runs in this process. Keep it in step with
  // the installer's own name, or the checks that nothing is left would pass without looking at the
  // right folder.
  bool staging_left() { return fs::exists(root() / (".staging-" + std::to_string(::getpid()))); }

  TempDir data_;
  ScopedEnv env_;
  ArchiveServer server_;
  settings::Settings saved_ = settings::current();
};

TEST(ExtensionSource, ParsesRepositoriesLinksAndFolders) {
  using GitHub = xp::ExtensionSource::GitHub;
  // An empty github means the text must be refused. In the accepted ones, what follows
  // /tree/stable is dropped, a ref after @ wins over the one in the link (dev@v2 gives v2) and may
  // hold a slash, and a trailing slash and repeated .git endings are stripped.
  struct Case {
    std::string text;
    std::optional<GitHub> github;
  } cases[] = {
      {"acme/ocean-icons", GitHub{"acme", "ocean-icons", std::nullopt}},
      {"  acme/ocean-icons@stable ", GitHub{"acme", "ocean-icons", "stable"}},
      {"https://github.com/acme/ocean-icons/tree/stable/docs",
       GitHub{"acme", "ocean-icons", "stable"}},
      {"github.com/acme/ocean-icons/tree/dev@v2", GitHub{"acme", "ocean-icons", "v2"}},
      {"acme/ocean-icons@feature/x", GitHub{"acme", "ocean-icons", "feature/x"}},
      {"acme/icons.git.git/", GitHub{"acme", "icons", std::nullopt}},
      {"acme/ocean-icons/blob/main", std::nullopt},
      {"acme", std::nullopt},
      {"acme/ocean-icons/tree", std::nullopt},
      {"acme/.git", std::nullopt},
      {"ac me/x", std::nullopt},
      {"acme/x+y", std::nullopt},
      {"C:\\themes\\ocean", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = xp::ExtensionSource::parse(c.text);
    if (!c.github) {
      EXPECT_FALSE(parsed) << c.text;
      continue;
    }
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(std::get<GitHub>(parsed->value), *c.github) << c.text;
    // Writing a source out and parsing it again must give the same value, so a ref such as
    // feature/x has to survive the trip.
    EXPECT_EQ(xp::ExtensionSource::parse(parsed->to_source_text()), parsed) << c.text;
  }
  // The leading ./ makes this a folder, where the bare word "acme" above is refused. The path is
  // kept as typed, not made absolute.
  EXPECT_EQ(xp::ExtensionSource::parse("./ocean")->value,
            decltype(xp::ExtensionSource::value)(xp::ExtensionSource::Local{"./ocean"}));
}

TEST(ExtensionSource, TheRefIsOnePercentEncodedSegmentOfTheArchiveAddress) {
  // The base ends in a slash on purpose: the expected addresses have just one after the port.
  // Nothing is fetched here.
  ScopedEnv env("ORVANE_GITHUB_URL", "http://127.0.0.1:9/");
  EXPECT_EQ(xp::archive_url({"acme", "ocean", std::nullopt}),
            "http://127.0.0.1:9/acme/ocean/archive/HEAD.tar.gz");
  // A slash becomes %2F, ? becomes %3F and # becomes %23, so the ref can't add path segments or
  // start a query or fragment.
  EXPECT_EQ(xp::archive_url({"acme", "ocean", "feature/x?y#../z"}),
            "http://127.0.0.1:9/acme/ocean/archive/feature%2Fx%3Fy%23..%2Fz.tar.gz");
}

TEST_F(ExtensionsInstallTest, InstallsAnArchiveWhoseIconsTheFileIconsUse) {
  // "acme/ocean" names no ref, so the archive is asked for as HEAD.
  server_.put("/acme/ocean/archive/HEAD.tar.gz", tar_gz(ocean_archive()));
  auto m = install("acme/ocean");
  ASSERT_TRUE(m.ok()) << m.message();
  EXPECT_EQ(m->name, "Ocean");
  EXPECT_EQ(test_support::read_all(root() / "ocean" / ".source"), "acme/ocean");
  EXPECT_FALSE(staging_left());
  extensions::reload();
  auto s = settings::current();
  s.icon_theme = gui::SharedString("ocean");
  s.file_icons = true;
  settings::replace_current(s);
  // The manifest's [icons] table is empty and the archive holds only file.svg, so a name with an
  // unlisted ending resolves to that icon.
  EXPECT_EQ(ui::file_icons::file_icon_source("src/main.xyz")->theme_file,
            root() / "ocean" / "icons" / "file.svg");
}

TEST_F(ExtensionsInstallTest, DownloadFailuresAreSentences) {
  // Nothing was put at this path, so the server answers 404 and the installer turns that into a
  // sentence.
  EXPECT_EQ(install("acme/missing").message(),
            "GitHub doesn't have that repository (or it's private).");
  // Two top folders, a and b, can't come from one repository's archive, even though each holds a
  // good manifest.
  server_.put("/acme/two/archive/HEAD.tar.gz",
              tar_gz({{Entry::Kind::File, "a/extension.toml", kOcean},
                      {Entry::Kind::File, "b/extension.toml", kOcean}}));
  EXPECT_EQ(install("acme/two").message(), "The download wasn't a GitHub archive.");
  server_.put("/acme/junk/archive/HEAD.tar.gz", "not an archive at all");
  EXPECT_TRUE(install("acme/junk").message().starts_with("Couldn't unpack it: "));
  EXPECT_FALSE(staging_left());
  EXPECT_FALSE(fs::exists(root() / "ocean"));
}

TEST_F(ExtensionsInstallTest, AStalledDownloadIsGivenUp) {
  server_.stall("/acme/slow/archive/HEAD.tar.gz");
  // Calls the download directly so that the limit can be one second. The server sends two bytes
  // and then goes quiet, so an answer that has already begun must be given up as well.
  const xp::GetOutcome got = xp::get(
      xp::archive_url({"acme", "slow", std::nullopt}), [](std::string_view) { return true; },
      std::chrono::seconds(1));
  EXPECT_EQ(got.error, "nothing arrived for 1 seconds");
}

TEST_F(ExtensionsInstallTest, HostileArchivesAreRefused) {
  const fs::path outside = data_ / "outside.txt";
  // In turn: a symlink, a hard link, an absolute path and a climbing path. Counted from the
  // staging folder, the four ".." leave ocean-main, the staging folder, extensions and orvane-ide,
  // which lands exactly on `outside`.
  const std::vector<Entry> hostile[] = {
      {{Entry::Kind::Symlink, "ocean-main/icons", "/etc"}},
      {{Entry::Kind::Hardlink, "ocean-main/link", "/etc/passwd"}},
      {{Entry::Kind::File, outside.string(), "x"}},
      {{Entry::Kind::File, "ocean-main/../../../../outside.txt", "x"}},
  };
  for (const auto& extra : hostile) {
    auto entries = ocean_archive();
    // The bad entry goes last, after a complete good extension, so the refusal must also leave
    // nothing of the good entries behind.
    entries.insert(entries.end(), extra.begin(), extra.end());
    server_.put("/acme/evil/archive/HEAD.tar.gz", tar_gz(entries));
    auto m = install("acme/evil");
    ASSERT_FALSE(m.ok()) << extra[0].path;
    EXPECT_TRUE(m.message().starts_with("Couldn't unpack it: it holds ")) << m.message();
    EXPECT_FALSE(fs::exists(root() / "ocean")) << extra[0].path;
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(staging_left());
  }
}

TEST_F(ExtensionsInstallTest, AFolderIsCopiedWithoutGitAndLinksAndUpdatedInPlace) {
  TempDir src;
  write(src / "extension.toml", kOcean);
  write(src / "old-only.txt");
  write(src / ".git" / "HEAD", "ref");
  fs::create_symlink("/etc/passwd", src / "link");
  auto m = install(src.path().string());
  ASSERT_TRUE(m.ok()) << m.message();
  EXPECT_EQ(test_support::read_all(root() / "ocean" / ".source"), src.path().string());
  EXPECT_FALSE(fs::exists(root() / "ocean" / ".git"));
  // symlink_status looks at the link itself. A plain exists follows it and would report a dangling
  // link as absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "ocean" / "link")));

  // A bad update keeps the installed copy.
  write(src / "extension.toml", "id = \"Ocean\"\nname = \"x\"\n");
  auto bad = install(src.path().string());
  EXPECT_EQ(bad.message(), "\"Ocean\" isn't a valid id: use lowercase letters, digits, - and _.");
  // This file came with the first install, so finding it shows that the old copy is still in
  // place.
  EXPECT_TRUE(fs::exists(root() / "ocean" / "old-only.txt"));

  // A good one replaces it whole.
  write(src / "extension.toml", kOcean);
  // Copying over the old folder would leave this file behind, so its absence after the update
  // proves a whole replacement.
  fs::remove(src / "old-only.txt");
  ASSERT_TRUE(install(src.path().string()).ok());
  EXPECT_FALSE(fs::exists(root() / "ocean" / "old-only.txt"));
  EXPECT_TRUE(fs::exists(root() / "ocean" / "extension.toml"));
  EXPECT_FALSE(staging_left());

  write(src / "file.txt");
  EXPECT_EQ(install((src / "file.txt").string()).message(),
            (src / "file.txt").string() + " isn't a folder.");
}

TEST_F(ExtensionsInstallTest, RemovalDeletesOnlyFoldersOfTheExtensionsFolder) {
  TempDir src;
  write(src / "extension.toml", kOcean);
  ASSERT_TRUE(install(src.path().string()).ok());
  extensions::reload();
  auto list = extensions::installed();
  ASSERT_EQ(list.size(), 1u);
  // Differs from the installed extension only in its dir, so the refusal can come only from where
  // the folder lies.
  extensions::InstalledExtension stray = *list[0];
  stray.dir = src.path();
  EXPECT_EQ(xp::uninstall(stray).message(), "That extension isn't in the extensions folder.");
  EXPECT_TRUE(fs::exists(src / "extension.toml"));
  EXPECT_TRUE(xp::uninstall(*list[0]).ok());
  EXPECT_FALSE(fs::exists(root() / "ocean"));
}

// The settings window an update reaches: nothing to draw here.
struct QuietWindow final : settings::SettingsWindow {
  void set_background_appearance(settings::WindowBackground) override {}
  void refresh() override {}
};

TEST_F(ExtensionsInstallTest, TheModelFollowsAnInstallAndARemovalThroughItsStatus) {
  server_.put("/acme/ocean/archive/v2.tar.gz", tar_gz(ocean_archive("ocean-v2")));
  gui::test::TestApp t;
  auto model = t.app().create<xp::ExtensionsModel>(
      [](gui::Context<xp::ExtensionsModel>&) { return xp::ExtensionsModel(); });
  using Kind = xp::InstallStatus::Kind;
  // Returns a copy read afresh on each call, so a check sees the state after the latest act.
  auto status = [&] { return model.read(t.app()).install_status; };
  auto act = [&](auto fn) {
    model.update(t.app(),
                 [&](xp::ExtensionsModel& m, gui::Context<xp::ExtensionsModel>& cx) { fn(m, cx); });
  };
  // Blank input is ignored without an error, while text that isn't a source fails with the help
  // sentence.
  act([](auto& m, auto& cx) { m.submit_extension_input("   ", cx); });
  EXPECT_EQ(status().kind, Kind::Idle);
  act([](auto& m, auto& cx) { m.submit_extension_input("not a source", cx); });
  EXPECT_EQ(status(), (xp::InstallStatus{Kind::Failed, std::string(xp::kInputHelp)}));
  act([](auto& m, auto& cx) { m.submit_extension_input("acme/ocean@v2", cx); });
  // The Running status is set before submit returns; the outcome arrives only once
  // run_until_parked has run the pending work.
  EXPECT_EQ(status(), (xp::InstallStatus{Kind::Running, "Installing acme/ocean@v2\u2026"}));
  // A second request while one runs changes nothing.
  act([](auto& m, auto& cx) { m.submit_extension_input("acme/other", cx); });
  t.run_until_parked();
  EXPECT_EQ(status(), (xp::InstallStatus{Kind::Done, "Installed Ocean."}));
  // The test doesn't reload the list itself, so the model must have done so after installing.
  ASSERT_EQ(extensions::installed().size(), 1u);

  auto s = settings::current();
  // Selects the theme about to be removed, so that the last check can show the removal clears the
  // choice.
  s.icon_theme = gui::SharedString("ocean");
  settings::replace_current(s);
  QuietWindow window;
  act([&](auto& m, auto& cx) { m.remove_extension(extensions::installed()[0], window, cx); });
  // No run_until_parked comes before this: a removal is finished when the call returns.
  EXPECT_EQ(status(), (xp::InstallStatus{Kind::Done, "Removed Ocean."}));
  EXPECT_TRUE(extensions::installed().empty());
  EXPECT_FALSE(settings::current().icon_theme);
}

TEST(ExtensionCatalog, ReadsEntriesAndRefusesBadOnes) {
  // An entry may be an object or an array of values in field order. The unknown key "extra" is
  // skipped, the two texts missing from the first entry become empty, and trailing spaces are
  // allowed.
  auto entries = xp::parse_catalog(
      R"([{"repo":"acme/ocean","id":"ocean","name":"Ocean","extra":1},
          ["acme/sky","sky","Sky","Blue",  "Ann"]]  )");
  ASSERT_TRUE(entries.ok()) << entries.message();
  EXPECT_EQ(*entries, (std::vector<xp::CatalogEntry>{{"acme/ocean", "ocean", "Ocean", "", ""},
                                                     {"acme/sky", "sky", "Sky", "Blue", "Ann"}}));
  EXPECT_TRUE(xp::parse_catalog("[]")->empty());
  // In turn: no id, a null name, a repeated key, text after the end, an array that stops before
  // the name, and an object where the list should be.
  for (std::string bad :
       {R"([{"repo":"a/b","name":"x"}])", R"([{"repo":"a/b","id":"x","name":null}])",
        R"([{"repo":"a/b","id":"x","id":"y","name":"n"}])", R"([] x)", R"([["a/b","x"]])",
        R"({})"}) {
    auto parsed = xp::parse_catalog(bad);
    ASSERT_FALSE(parsed.ok()) << bad;
    EXPECT_TRUE(parsed.message().starts_with("The catalog is invalid: ")) << parsed.message();
  }
  // A catalogue nested without end is refused, not a crash.
  EXPECT_FALSE(xp::parse_catalog(test_support::deep_json()).ok());
}

TEST_F(ExtensionsInstallTest, TheCatalogIsFetchedIntoTheModel) {
  gui::test::TestApp t;
  auto model = t.app().create<xp::ExtensionsModel>(
      [](gui::Context<xp::ExtensionsModel>&) { return xp::ExtensionsModel(); });
  // Starts a load, checks that the state turns to Loading at once, then lets the work finish and
  // returns a copy of the final state.
  auto load = [&] {
    model.update(t.app(), [](xp::ExtensionsModel& m, gui::Context<xp::ExtensionsModel>& cx) {
      m.load_catalog(cx);
    });
    EXPECT_TRUE(
        std::holds_alternative<xp::CatalogState::Loading>(model.read(t.app()).catalog.value));
    t.run_until_parked();
    return model.read(t.app()).catalog.value;
  };
  // The server has no catalog yet and answers 404, which gets its own message.
  auto missing = load();
  ASSERT_TRUE(std::holds_alternative<xp::CatalogState::Failed>(missing));
  EXPECT_EQ(std::get<xp::CatalogState::Failed>(missing).message,
            "The catalog isn't published yet.");
  server_.put("/catalog.json", R"([{"repo":"acme/ocean","id":"ocean","name":"Ocean"}])");
  // The same model loads again after failing, so a failure must not block a later try.
  auto loaded = load();
  ASSERT_TRUE(std::holds_alternative<xp::CatalogState::Loaded>(loaded));
  EXPECT_EQ(std::get<xp::CatalogState::Loaded>(loaded).entries.size(), 1u);
}

}  // namespace
