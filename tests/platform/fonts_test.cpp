/*
 * Checks the font family list and the generic family lookup, first without an application object,
 * where both come back empty, then with one, where they must name installed fonts. The last test
 * goes on into the settings layer, whose chosen defaults must be among the installed families.
 */
#include "platform/fonts.h"

#include <QGuiApplication>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "settings/fonts.h"

namespace {

bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// An offscreen application for the duration of one test, unless one exists already.
class WithGuiApplication {
 public:
  WithGuiApplication() {
    // Qt allows one application object per process. If there is one already, app_ stays null and
    // that object is left alone.
    if (!QCoreApplication::instance()) app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }

 private:
  // QGuiApplication keeps referring to argc and argv, so these members must outlive it; they are
  // declared before app_ and are therefore destroyed after it.
  int argc_ = 1;
  char name_[16] = "orvane_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

}  // namespace

TEST(SystemFonts, NothingWithoutAnApplication) {
  if (QCoreApplication::instance()) GTEST_SKIP() << "an application object exists already";
  EXPECT_TRUE(platform::installed_font_families().empty());
  EXPECT_EQ(platform::generic_font_family("monospace"), "");
}

// The install step brings the DejaVu fonts.
TEST(SystemFonts, FamiliesAndGenericFallbacksComeFromTheFontDatabase) {
  WithGuiApplication app;
  const std::vector<std::string> families = platform::installed_font_families();
  EXPECT_TRUE(contains(families, "DejaVu Sans Mono"));
  EXPECT_TRUE(contains(families, "DejaVu Sans"));
  const std::string mono = platform::generic_font_family("monospace");
  EXPECT_TRUE(contains(families, mono)) << mono;

  // The defaults are chosen from this list, so both must be found in it again.
  const auto installed = settings::sorted_families(settings::system_fonts().families());
  const settings::FontDefaults defaults =
      settings::choose_font_defaults(installed, settings::system_fonts());
  EXPECT_TRUE(std::any_of(installed.begin(), installed.end(), [&](const auto& f) {
    return f == defaults.code;
  })) << defaults.code.str();
  EXPECT_TRUE(std::any_of(installed.begin(), installed.end(), [&](const auto& f) {
    return f == defaults.ui;
  })) << defaults.ui.str();
}
