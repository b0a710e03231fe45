// The extensions page in the window, driven as a user would: a folder typed into the
// add-extension input and installed with Enter, its pill chosen so that its icons show
// on the tabs, updated and removed with the card's buttons; a catalogue entry installed
// from its served archive while a hostile archive is refused; and a missing formatter
// asked for by the format key, offered in the install toast and installed by a fake
// installer to the toast's end.
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/facts.h"
#include "editor/notice.h"
#include "editor/operations.h"
#include "editor/painted_texts.h"
#include "extensions/installed.h"
#include "format/fake_tools.h"
#include "settings/settings.h"
#include "settings/update.h"
#include "ui/widgets.h"
#include "workspace/extensions_page/extension_fixtures.h"
#include "workspace/extensions_page/root.h"
#include "workspace/extensions_page/state.h"
#include "workspace/facts.h"
#include "workspace/servers/lsp_host.h"
#include "workspace/servers/lsp_install.h"
#include "workspace/servers/state.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using extension_fixtures::ArchiveServer;
using extension_fixtures::Entry;
using extension_fixtures::tar_gz;
using view_test::painted_texts;
using InstallKind = workspace::servers::InstallStatus::Kind;

// A square of one colour, so that a themed icon shows in the pixels.
const std::string kMagentaSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
    "<rect width=\"16\" height=\"16\" fill=\"#ff00ff\"/></svg>";

std::string ocean_manifest(const std::string& version) {
  return "id = \"ocean\"\nname = \"Ocean\"\nversion = \"" + version +
         "\"\n[icons]\nfile_extensions = { rs = \"crab\" }\n";
}

class ExtensionsPageTest : public WorkspaceTest {
 protected:
  ExtensionsPageTest() {
    env.set("XDG_DATA_HOME", (dir / "data").string());
    env.set("ORVANE_GITHUB_URL", server.url());
    env.set("ORVANE_EXTENSIONS_CATALOG_URL", server.url() + "/catalog.json");
    server.put("/catalog.json", R"([{"repo":"acme/ocean-icons","id":"ocean","name":"Ocean",
                                      "author":"acme"}])");
    extensions::reload();
  }
  ~ExtensionsPageTest() override {
    window.reset();
    root = {};
    app.reset();
    settings::replace_current(saved);
    extensions::reload();
  }

  // A start with project "a" and the key bindings of the text inputs and editors.
  void start_in_project() {
    write_projects("* " + (dir / "a").string() + "\n");
    start();
    ui::init_widgets(app->app());
    editor::key_bindings(app->app());
  }
  // A project "a" holding main.rs, open in a tab, and the extensions page shown.
  workspace::Tab start_on_page() {
    write("a/main.rs", "fn main() {}\n");
    start_in_project();
    auto tab = open(dir / "a" / "main.rs");
    EXPECT_TRUE(tab);
    act([](auto& o, auto& w, auto& cx) {
      workspace::extensions_page::open_extensions_page(o, w, cx);
    });
    return *tab;
  }
  std::vector<std::string> texts() {
    window->draw();
    std::vector<std::string> out;
    for (const auto& t : painted_texts(window->window())) out.push_back(t.text);
    return out;
  }
  bool shows(const std::string& text) {
    const auto all = texts();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  bool has(const std::string& id) {
    window->draw();
    return window->bounds_of(id).has_value();
  }
  void click(const std::string& id) {
    window->draw();
    ASSERT_TRUE(window->click_element(id)) << id;
    app->run_until_parked();
  }
  // Types into the focused add-extension input and presses Enter.
  void submit(const std::string& text) {
    window->simulate_input(text);
    window->simulate_keystrokes("enter");
    app->run_until_parked();
  }
  std::string input_text() {
    return std::string(
        workspace::extensions_page::state(ws()).source_input.read(app->app()).text().view());
  }
  // Whether the element shows a magenta pixel once the tabs have faded in.
  bool magenta_in(const std::string& id) {
    app->advance_clock(std::chrono::milliseconds(500));
    window->draw();
    auto b = window->bounds_of(id);
    if (!b) return false;
    const auto pixels = window->pixels(*b);
    return std::find(pixels.begin(), pixels.end(), 0xFFFF00FFu) != pixels.end();
  }
  fs::path installed_dir() const { return dir / "data" / "orvane-ide" / "extensions" / "ocean"; }

  ArchiveServer server;
  settings::Settings saved = settings::current();
};

TEST_F(ExtensionsPageTest, AFolderIsInstalledChosenAsThemeUpdatedAndRemoved) {
  const fs::path pack = write("packs/ocean/extension.toml", ocean_manifest("1"));
  write("packs/ocean/icons/crab.svg", kMagentaSvg);
  const workspace::Tab tab = start_on_page();
  const std::string tab_id = "tab-" + std::to_string(tab.id());

  EXPECT_TRUE(shows("Nothing installed yet."));
  EXPECT_TRUE(shows("Install an icon pack to choose it here."));
  EXPECT_TRUE(has("install-catalog-0"));
  EXPECT_TRUE(has("icon-theme-builtin"));

  submit(pack.parent_path().string());
  EXPECT_TRUE(shows("Installed Ocean.")) << ::testing::PrintToString(texts());
  EXPECT_EQ(input_text(), "");
  EXPECT_TRUE(shows("Icons"));
  // The catalogue entry of the same id reads "Installed" below the section's heading.
  const auto all = texts();
  EXPECT_EQ(std::count(all.begin(), all.end(), "Installed"), 2);
  EXPECT_FALSE(has("install-catalog-0"));
  EXPECT_TRUE(has("update-extension-0"));  // an absolute folder parses back

  click("icon-theme-0");
  ASSERT_TRUE(settings::current().icon_theme);
  EXPECT_EQ(settings::current().icon_theme->view(), "ocean");
  click(tab_id);  // shows the editor again; its tab wears the theme's icon
  EXPECT_FALSE(workspace::extensions_page::state(ws()).shown);
  EXPECT_TRUE(magenta_in(tab_id));

  write("packs/ocean/extension.toml", ocean_manifest("2"));
  click("extensions-tab");
  click("update-extension-0");
  EXPECT_TRUE(shows("Installed Ocean."));
  EXPECT_TRUE(shows("2"));
  ASSERT_EQ(extensions::installed().size(), 1u);
  EXPECT_EQ(extensions::installed()[0]->manifest.version, "2");

  click("remove-extension-0");
  EXPECT_TRUE(shows("Removed Ocean."));
  EXPECT_TRUE(shows("Nothing installed yet."));
  EXPECT_FALSE(settings::current().icon_theme);
  EXPECT_FALSE(fs::exists(installed_dir()));
  click(tab_id);
  EXPECT_FALSE(magenta_in(tab_id));
}

TEST_F(ExtensionsPageTest, ACatalogueEntryInstallsItsArchiveAndAHostileOneIsRefused) {
  server.put("/acme/ocean-icons/archive/HEAD.tar.gz",
             tar_gz({{Entry::Kind::Folder, "ocean-icons-main/", ""},
                     {Entry::Kind::File, "ocean-icons-main/extension.toml", ocean_manifest("1")},
                     {Entry::Kind::File, "ocean-icons-main/icons/crab.svg", kMagentaSvg}}));
  server.put("/acme/climb/archive/HEAD.tar.gz",
             tar_gz({{Entry::Kind::Folder, "top/", ""},
                     {Entry::Kind::File, "top/../../escaped.toml", "x"}}));
  start_on_page();

  submit("acme/climb");
  EXPECT_TRUE(
      shows("Couldn't unpack it: it holds a path leading out of its folder "
            "(top/../../escaped.toml)"))
      << ::testing::PrintToString(texts());
  EXPECT_EQ(input_text(), "acme/climb");  // kept for another try
  EXPECT_FALSE(fs::exists(dir / "data" / "orvane-ide" / "escaped.toml"));
  EXPECT_TRUE(shows("Nothing installed yet."));

  click("install-catalog-0");
  EXPECT_TRUE(shows("Installed Ocean."));
  EXPECT_TRUE(shows("acme/ocean-icons"));
  EXPECT_TRUE(fs::exists(installed_dir() / "icons" / "crab.svg"));
}

TEST_F(ExtensionsPageTest, AMissingFormatterIsOfferedInTheToastAndInstalled) {
  test_support::FakeTools tools;
  // The installer leaves a formatter behind that upper-cases what it reads.
  tools.add("cargo", "printf '#!/bin/sh\\ntr a-z A-Z\\n' > '" + tools.dir().string() +
                         "/taplo'; chmod +x '" + tools.dir().string() + "/taplo'");
  auto s = settings::current();
  s.format_on_save = false;
  settings::replace_current(s);
  write("a/conf.toml", "x = 1\n");
  start_in_project();
  auto tab = open(dir / "a" / "conf.toml");
  ASSERT_TRUE(tab);
  window->draw();
  window->simulate_keystrokes("shift-alt-f");
  app->run_until_parked();
  ASSERT_TRUE(editor::notice_of(tab->read(app->app())));
  EXPECT_EQ(editor::notice_of(tab->read(app->app()))->text, "Taplo isn't installed");
  auto toast = [&]() -> const std::optional<workspace::servers::InstallToast>& {
    return workspace::servers::state(ws()).installs.read(app->app()).install_toast;
  };
  ASSERT_TRUE(toast());
  EXPECT_EQ(toast()->offer.key(), "format:Taplo:TOML");
  EXPECT_EQ(toast()->offer.command(), "cargo install taplo-cli --locked");

  auto installs = [&](const std::function<void(workspace::servers::Installs&,
                                               gui::Context<workspace::servers::Installs>&)>& fn) {
    workspace::servers::state(ws()).installs.update(app->app(), fn);
    app->run_until_parked();
  };
  installs([](auto& i, auto& cx) { i.start_install(cx); });
  ASSERT_TRUE(toast());
  ASSERT_EQ(toast()->status.kind, InstallKind::AskFormatOnSave) << toast()->status.text;
  EXPECT_EQ(editor::buffer_of(tab->read(app->app())).text(), "X = 1\n");
  installs([&](auto& i, auto& cx) {
    settings::WindowTarget target(window->window());
    i.accept_format_on_save(target, cx);
  });
  EXPECT_TRUE(settings::current().format_on_save);
  EXPECT_EQ(toast()->status.kind, InstallKind::Installed);
  app->advance_clock(std::chrono::milliseconds(2500));
  ASSERT_TRUE(toast());
  EXPECT_TRUE(toast()->closing_since);
  app->advance_clock(std::chrono::milliseconds(130));
  installs([](auto& i, auto& cx) { i.drop_closed_toast(cx); });
  EXPECT_FALSE(toast());
}

}  // namespace
