/*
 * Checks how the reported font families become a sorted list, how default code and interface fonts
 * are chosen, and when a font setting takes effect. FakeFonts stands in for the system, so the
 * results don't depend on the machine's fonts. The sorting, choosing and cell tests work on local
 * values. The last test goes through process-wide state: the installed list, the defaults and the
 * current settings.
 */
#include "settings/fonts.h"

#include <algorithm>
#include <cctype>
#include <map>

#include <gtest/gtest.h>

#include "settings/settings.h"

using gui::SharedString;
using settings::FontDefaults;

namespace {

// A text system with a fixed family list and fixed generic answers.
class FakeFonts : public settings::FontSource {
 public:
  FakeFonts(std::vector<std::string> families, std::string mono = "Fallback Mono",
            std::string sans = "Fallback Sans")
      : families_(std::move(families)), generic_{{"monospace", mono}, {"sans-serif", sans}} {}
  std::vector<std::string> families() const override { return families_; }
  std::string generic_family(std::string_view generic) const override {
    auto it = generic_.find(std::string(generic));
    // An unknown generic name gives an empty string, the same answer a test gets by passing an
    // empty mono or sans name.
    return it == generic_.end() ? "" : it->second;
  }

 private:
  std::vector<std::string> families_;
  std::map<std::string, std::string> generic_;
};

std::vector<std::string> texts(const std::vector<SharedString>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.str());
  return out;
}

std::vector<SharedString> shared(const std::vector<std::string>& list) {
  std::vector<SharedString> out;
  for (const auto& s : list) out.emplace_back(s);
  return out;
}

}  // namespace

// Names that start with a dot are dropped, but an empty name stays. Sorting compares lower-cased
// names and keeps the reported order on ties, so "beta" stays before "Beta". Merging then needs an
// exact match: "Beta", "Beta", "beta" leaves two.
TEST(Fonts, FamiliesAreSortedByLowerCaseStablyAndExactNeighboursMerge) {
  using List = std::vector<std::string>;
  const std::pair<List, List> cases[] = {
      {{"Zeta", "beta", "alpha", "Beta"}, {"alpha", "beta", "Beta", "Zeta"}},
      {{"Beta", "Beta", "beta"}, {"Beta", "beta"}},
      {{".SystemUIFont", "Mono", "", ".Hidden"}, {"", "Mono"}},
      // Whole-text lower-casing, then bytes: "ä" (0xC3 0xA4) sorts after every ASCII letter.
      {{"Ärial", "zed", "ärial", "Arial"}, {"Arial", "zed", "Ärial", "ärial"}},
      {{"Mono Bold", "Mono"}, {"Mono", "Mono Bold"}},
  };
  for (const auto& [reported, expected] : cases) {
    EXPECT_EQ(texts(settings::sorted_families(reported)), expected);
  }

  // Many names equal but for case, among others: each group keeps its reported order.
  List reported, expected_fonts;
  // The five bits of the pattern pick which letters of "fonts" are upper case, giving 32 different
  // spellings. Pattern 5 has bits 0 and 2 set and gives "FoNts".
  for (unsigned pattern = 0; pattern < 32; ++pattern) {
    std::string name = "fonts";
    for (unsigned bit = 0; bit < 5; ++bit) {
      if (pattern & (1u << bit)) name[bit] = static_cast<char>(std::toupper(name[bit]));
    }
    reported.push_back(name);
    expected_fonts.push_back(name);
    // The fillers keep the spellings apart in the input. Odd patterns add a distinct "aaa" name
    // that sorts before the group, and even ones add "zzz", which sorts after it.
    reported.push_back(pattern % 2 ? "aaa " + std::to_string(pattern) : "zzz");
  }
  const List sorted = texts(settings::sorted_families(reported));
  // The 16 "zzz" entries merge into one at the very end, so dropping the last element leaves just
  // the group. It starts at "fonts", the spelling of pattern 0, which was reported first.
  const List fonts(std::find(sorted.begin(), sorted.end(), "fonts"), sorted.end() - 1);
  EXPECT_EQ(fonts, expected_fonts);
}

// The order of the candidates decides, not the order of the installed list: "Cascadia Mono" wins
// although "Cascadia Code" stands before it. If no candidate is installed, the system's generic
// family is used, and if that is empty, the generic name itself.
TEST(Fonts, DefaultsAreTheFirstInstalledCandidateElseTheSystemsGenericFamily) {
  struct Case {
    std::vector<std::string> installed;
    FakeFonts source;
    const char* code;
    const char* ui;
  };
  const Case cases[] = {
      {{"Cascadia Code", "Cascadia Mono", "Segoe UI"}, FakeFonts({}), "Cascadia Mono", "Segoe UI"},
      {{"Cascadia Code", "Consolas"}, FakeFonts({}), "Cascadia Code", "Fallback Sans"},
      {{"Liberation Mono", "DejaVu Sans Mono", "DejaVu Sans", "Noto Sans"},
       FakeFonts({}),
       "DejaVu Sans Mono",
       "Noto Sans"},
      {{"Noto Sans Mono", "Inter", "DejaVu Sans"}, FakeFonts({}), "Noto Sans Mono", "Inter"},
      // Exact names only.
      {{"consolas", "segoe ui"}, FakeFonts({}), "Fallback Mono", "Fallback Sans"},
      {{}, FakeFonts({}), "Fallback Mono", "Fallback Sans"},
      {{}, FakeFonts({}, "", ""), "monospace", "sans-serif"},
  };
  for (const Case& c : cases) {
    // The sources report no families of their own, so a candidate can be found only in the
    // installed list passed here; the source serves for the generic answers.
    const FontDefaults d = settings::choose_font_defaults(shared(c.installed), c.source);
    EXPECT_EQ(d.code, SharedString(c.code));
    EXPECT_EQ(d.ui, SharedString(c.ui));
  }
}

TEST(Fonts, DefaultsCellKeepsItsFirstValue) {
  settings::FontDefaultsCell cell;
  EXPECT_FALSE(cell.get());
  // Asking for the fallback pair doesn't fill the cell, so the first set below still succeeds. A
  // later set returns false and changes nothing.
  EXPECT_EQ(cell.get_or_unset_defaults(), (FontDefaults{"Consolas", "Segoe UI"}));
  EXPECT_TRUE(cell.set({"First Mono", "First Sans"}));
  EXPECT_FALSE(cell.set({"Second Mono", "Second Sans"}));
  EXPECT_EQ(cell.get(), (FontDefaults{"First Mono", "First Sans"}));
}

TEST(Fonts, EffectiveFamilyIsTheSettingOnlyWhenExactlyInstalled) {
  settings::init_fonts(FakeFonts({"Mono One", ".Alias", "Ui Two", "Consolas"}));
  // The defaults are read back rather than written out, because the cell is shared by the process
  // and keeps whatever the first call in it stored.
  const FontDefaults defaults = settings::FONT_DEFAULTS.get_or_unset_defaults();
  EXPECT_EQ(texts(settings::installed_fonts()),
            (std::vector<std::string>{"Consolas", "Mono One", "Ui Two"}));

  struct Case {
    std::optional<SharedString> code;
    std::optional<SharedString> ui;
    SharedString expected_code;
    SharedString expected_ui;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, defaults.code, defaults.ui},
      {SharedString("Mono One"), SharedString("Ui Two"), "Mono One", "Ui Two"},
      // An interface font may be any installed family, a monospace one too.
      {SharedString("consolas"), SharedString("Mono One"), defaults.code, "Mono One"},
      {SharedString(""), SharedString(".Alias"), defaults.code, defaults.ui},
  };
  // Settings that don't match an installed name exactly fall back to the default: "consolas"
  // differs in case from "Consolas", and ".Alias" was left out of the list.
  for (const Case& c : cases) {
    settings::Settings s;
    s.code_font = c.code;
    s.ui_font = c.ui;
    settings::replace_current(s);
    EXPECT_EQ(settings::code_font(), c.expected_code);
    EXPECT_EQ(settings::ui_font(), c.expected_ui);
  }

  // Another refresh changes the list, not the defaults fixed at the first call.
  settings::init_fonts(FakeFonts({"Cascadia Mono", "Segoe UI"}));
  EXPECT_EQ(settings::FONT_DEFAULTS.get_or_unset_defaults(), defaults);
  EXPECT_EQ(texts(settings::installed_fonts()),
            (std::vector<std::string>{"Cascadia Mono", "Segoe UI"}));
  // Settings without fonts go back in place, so the last row's choices don't reach later tests.
  settings::replace_current(settings::Settings{});
  // The default is returned even when the refreshed list no longer holds it; only a chosen font is
  // checked against that list.
  EXPECT_EQ(settings::code_font(), defaults.code);
  settings::refresh_installed_fonts(FakeFonts({}));
  EXPECT_TRUE(settings::installed_fonts().empty());
}
