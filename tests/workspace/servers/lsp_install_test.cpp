// Installing a missing server or formatter: a fake installer on PATH followed from the
// offer to the closed toast, the installer's failures as sentences, declined offers
// remembered, and a formatter install that formats the file and asks about saving.
#include <gtest/gtest.h>

#include "editor/facts.h"
#include "editor/operations.h"
#include "format/fake_tools.h"
#include "gui/test.h"
#include "settings/settings.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "workspace/servers/lsp_install.h"

namespace {

namespace fs = std::filesystem;
using test_support::FakeTools;
using workspace::servers::InstallOffer;
using workspace::servers::Installs;
using Kind = workspace::servers::InstallStatus::Kind;

// The id and the only command are both "fake-ls", so the install counts as done once a program of
// that name is on the PATH.
lsp::ServerSpec fake_server(std::string install) {
  return {"fake-ls", "Fake LS", "", {{"fake-ls", {}}}, std::move(install)};
}

// Writes an executable `$1` into the fake tools folder, as an installer would.
std::string installer_script(const fs::path& dir) {
  // The folder is in single quotes and $1 in double quotes, so the script survives spaces in
  // either. The program it writes upper-cases its input, which the formatter test relies on to see
  // that it ran.
  return "printf '#!/bin/sh\\ntr a-z A-Z\\n' > '" + dir.string() + "/'\"$1\"; chmod +x '" +
         dir.string() + "/'\"$1\"; echo done";
}

class LspInstallTest : public ::testing::Test {
 protected:
  LspInstallTest() {
    // Keeps whatever a test saves under the config folder out of the user's own settings.
    env_.set("XDG_CONFIG_HOME", (config_ / "config").string());
    tools_.add("fake-installer", installer_script(tools_.dir()));
    installs_ = t.app().create<Installs>([](gui::Context<Installs>&) { return Installs(); });
  }
  // The current settings outlive a test, so a change such as the formatter test's must be undone
  // here.
  ~LspInstallTest() override { settings::replace_current(saved_); }

  template <class F>
  void act(F fn) {
    installs_.update(t.app(), [&](Installs& i, gui::Context<Installs>& cx) { fn(i, cx); });
  }
  // Refers to the toast held by the entity, so call it again after each step instead of keeping
  // the result.
  const std::optional<workspace::servers::InstallToast>& toast() {
    return installs_.read(t.app()).install_toast;
  }

  test_support::TempDir config_;
  test_support::ScopedEnv env_;
  FakeTools tools_;
  settings::Settings saved_ = settings::current();
  // Declared before installs_, so that the handle is destroyed while its app still exists.
  gui::test::TestApp t;
  gui::Entity<Installs> installs_;
};

TEST_F(LspInstallTest, AServerInstallIsFollowedToItsEnd) {
  // Manual time lets the checks below hit the closing delay to the millisecond.
  t.app().use_manual_clock();
  std::vector<std::string> restarted;
  auto sub = t.app().subscribe<workspace::servers::InstallEvent>(
      installs_, [&](auto, const workspace::servers::InstallEvent& e, gui::App&) {
        restarted.push_back(std::get<0>(e.value).descriptor.id);
      });
  const InstallOffer offer{InstallOffer::Server{fake_server("fake-installer fake-ls")}};
  auto [title, body, confirm] = workspace::servers::install_prompt_text(offer);
  // The missing program is named, not the server's display name.
  EXPECT_EQ(title, "fake-ls isn't installed");
  EXPECT_EQ(body, "Install it for completions and error checking?");
  EXPECT_EQ(confirm, "Install");
  act([&](Installs& i, auto& cx) { i.offer_install(offer, cx); });
  ASSERT_TRUE(toast());
  EXPECT_EQ(toast()->status.kind, Kind::Offered);
  act([](Installs& i, auto& cx) { i.start_install(cx); });
  // start_install only begins the work; the installer's result arrives during run_until_parked.
  EXPECT_EQ(toast()->status.kind, Kind::Installing);
  // A second offer while installing is dropped.
  act([](Installs& i, auto& cx) {
    i.offer_install(
        InstallOffer{InstallOffer::Server{lsp::ServerSpec{"other", "Other", "", {}, std::nullopt}}},
        cx);
  });
  t.run_until_parked();
  ASSERT_TRUE(toast());
  EXPECT_EQ(toast()->status.kind, Kind::Installed);
  // One restart event, for the installed server: the offer dropped meanwhile left no trace.
  EXPECT_EQ(restarted, (std::vector<std::string>{"fake-ls"}));
  EXPECT_TRUE(fs::exists(tools_.dir() / "fake-ls"));
  // An Installed toast stays for 2500 ms before it begins to close: 2499 is too early, one more is
  // enough.
  t.advance_clock(std::chrono::milliseconds(2499));
  EXPECT_FALSE(toast()->closing_since);
  t.advance_clock(std::chrono::milliseconds(1));
  EXPECT_TRUE(toast()->closing_since);
  t.advance_clock(std::chrono::milliseconds(130));
  // Closing at first only sets closing_since. The toast is gone after this call, made once 130 ms
  // of closing have passed.
  act([](Installs& i, auto& cx) { i.drop_closed_toast(cx); });
  EXPECT_FALSE(toast());
}

TEST_F(LspInstallTest, InstallerFailuresAreSentences) {
  // The first line is blank, so the message has to come from the first line with text in it.
  tools_.add("says-no", "echo '   ' ; echo 'E: no such package' ; exit 1");
  // Prints nothing, which leaves only the exit code to report.
  tools_.add("silent", "exit 2");
  struct Case {
    std::string command, message;
  } cases[] = {
      {"says-no", "E: no such package"},
      {"silent", "The installer exited with exit code: 2."},
      {"npm-that-is-not-there install x",
       "npm-that-is-not-there isn't installed, so this can't run."},
      {"true", "It installed, but fake-ls still isn't on the PATH."},
  };
  for (const auto& c : cases) {
    auto result = workspace::servers::run_installer(c.command);
    // Verified only after a successful run, otherwise the installer's own message would be lost.
    // "true" is the case that gets here: it succeeds but installs nothing, and verify_install
    // turns that into a failure.
    if (result)
      result = workspace::servers::verify_install(
          {workspace::servers::InstallCheck::Server{fake_server(c.command)}});
    ASSERT_FALSE(result.ok()) << c.command;
    EXPECT_EQ(result.message(), c.message) << c.command;
  }
}

TEST_F(LspInstallTest, ADeclinedOfferIsNotShownAgain) {
  t.app().use_manual_clock();
  const InstallOffer offer{InstallOffer::Server{fake_server("fake-installer fake-ls")}};
  act([&](Installs& i, auto& cx) { i.offer_install(offer, cx); });
  act([](Installs& i, auto& cx) { i.dismiss_install(cx); });
  t.advance_clock(std::chrono::milliseconds(130));
  // Clears the declined toast first, so that the check below is about the repeated offer alone.
  act([](Installs& i, auto& cx) { i.drop_closed_toast(cx); });
  act([&](Installs& i, auto& cx) { i.offer_install(offer, cx); });
  EXPECT_FALSE(toast());
  act([](Installs& i, auto& cx) {
    // The refusal belongs to one offer: a different server still gets its toast.
    i.offer_install(
        InstallOffer{InstallOffer::Server{lsp::ServerSpec{"other", "Other", "", {}, std::nullopt}}},
        cx);
  });
  EXPECT_TRUE(toast());
}

TEST_F(LspInstallTest, AFormatterInstallFormatsTheFileAndAsksAboutSaving) {
  test_support::TempDir project;
  auto s = settings::current();
  // Starts switched off, so the last check can show that accepting the question switched it on.
  s.format_on_save = false;
  settings::replace_current(s);
  auto editor = editor::new_editor(t.app(), project / "a.py", "x = 1\n", project.path());
  act([&](Installs& i, auto& cx) {
    i.offer_formatter_install({"fake-installer ruff", "Python", "Ruff", false}, editor.downgrade(),
                              cx);
  });
  ASSERT_TRUE(toast());
  // The key joins the kind of offer, the tool and the language, here for a formatter rather than a
  // server.
  EXPECT_EQ(toast()->offer.key(), "format:Ruff:Python");
  act([](Installs& i, auto& cx) { i.start_install(cx); });
  // Runs the whole chain: the installer writes ruff, then the new program formats the open buffer.
  t.run_until_parked();
  ASSERT_TRUE(toast());
  EXPECT_EQ(toast()->status.kind, Kind::AskFormatOnSave);
  // The capital X comes from the fake ruff's upper-casing, so the text really went through the
  // installed program.
  EXPECT_EQ(editor::buffer_of(editor.read(t.app())).text(), "X = 1\n");
  // accept_format_on_save needs a settings window to work with; this one ignores both calls, as
  // nothing is drawn here.
  struct QuietWindow final : settings::SettingsWindow {
    void set_background_appearance(settings::WindowBackground) override {}
    void refresh() override {}
  } window;
  act([&](Installs& i, auto& cx) { i.accept_format_on_save(window, cx); });
  // Answering the question moves the toast on to the same Installed state that a server install
  // ends in.
  EXPECT_EQ(toast()->status.kind, Kind::Installed);
  EXPECT_TRUE(settings::current().format_on_save);
}

}  // namespace
