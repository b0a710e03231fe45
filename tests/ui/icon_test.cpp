/*
 * Checks which texts name a project icon: "glyph:" or "logo:" followed by a known name, compared
 * byte for byte, with nullopt for the rest.
 */
#include "ui/icon.h"

#include <gtest/gtest.h>

namespace {

using ui::icon::IconName;
using ui::icon::ProjectIconChoice;

}  // namespace

TEST(ProjectIconTest, ChoicesMatchByteForByte) {
  struct Case {
    std::string_view text;
    std::optional<ProjectIconChoice> expected;
  };
  // A glyph choice holds an IconName and a logo choice holds its name as text. The glyph is
  // written with a hyphen, so the enumerator's spelling "git_branch" is refused.
  const Case cases[] = {
      {"glyph:git-branch", ProjectIconChoice(IconName::git_branch)},
      {"glyph:folder", ProjectIconChoice(IconName::folder)},
      {"glyph:pencil", ProjectIconChoice(IconName::pencil)},
      {"logo:database", ProjectIconChoice(std::string_view("database"))},
      {"logo:rust", ProjectIconChoice(std::string_view("rust"))},
      {"glyph:git_branch", std::nullopt},
      {"glyph:Folder", std::nullopt},
      {"glyph:folder ", std::nullopt},
      {"glyph:", std::nullopt},
      {"glyph:logo:rust", std::nullopt},
      {"logo:Rust", std::nullopt},
      {"logo:", std::nullopt},
      {"logo:file", std::nullopt},
      {"folder", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::icon::project_icon_choice(c.text), c.expected) << c.text;
  }
}
