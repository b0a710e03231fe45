// Keystrokes as the page's key events name them, and what a key press writes.
#include <gtest/gtest.h>

#include "browser/browser.h"

namespace {

// One row ties a keystroke to the descriptor expected for it. A null key means no descriptor at
// all, so code and virtual_key then go unchecked.
struct KeyCase {
  const char* keystroke;
  const char* key;  // nullptr: no key event, the key arrives as text
  const char* code;
  uint32_t virtual_key;
  // The mask adds one bit per held key: alt 1, ctrl 2, shift 8, so ctrl-shift-a gives 2 + 8 = 10.
  uint32_t modifiers;
};

TEST(PageKeysTest, KeystrokesBecomeKeyDescriptorsOnlyWhereThePageNeedsThem) {
  const KeyCase cases[] = {
      {"a", nullptr, "", 0, 0},
      {"ctrl-a", "a", "KeyA", 65, 2},
      {"ctrl-shift-a", "A", "KeyA", 65, 10},
      {"alt-a", nullptr, "", 0, 1},
      {"ctrl-/", nullptr, "", 0, 2},
      {"space", nullptr, "", 0, 0},
      {"ctrl-space", " ", "Space", 32, 2},
      {"ctrl-7", "7", "Digit7", 55, 2},
      {"enter", "Enter", "Enter", 13, 0},
      {"shift-tab", "Tab", "Tab", 9, 8},
      {"alt-left", "ArrowLeft", "ArrowLeft", 37, 1},
      {"f12", "F12", "F12", 123, 0},
      {"f13", nullptr, "", 0, 0},
      {"backspace", "Backspace", "Backspace", 8, 0},
  };
  for (const KeyCase& c : cases) {
    auto k = gui::Keystroke::parse(c.keystroke);
    ASSERT_TRUE(k) << c.keystroke;
    auto d = browser::key_descriptor(*k);
    // Compared before the null-key branch, since rows without a descriptor carry a mask too, such
    // as alt-a with 1.
    EXPECT_EQ(browser::modifier_mask(k->modifiers), c.modifiers) << c.keystroke;
    if (!c.key) {
      EXPECT_FALSE(d) << c.keystroke;
      continue;
    }
    ASSERT_TRUE(d) << c.keystroke;
    EXPECT_EQ(d->key, c.key) << c.keystroke;
    EXPECT_EQ(d->code, c.code) << c.keystroke;
    EXPECT_EQ(d->windows_virtual_key_code, c.virtual_key) << c.keystroke;
    // Of the keystrokes that get a descriptor, enter alone also carries text; ctrl-a must not.
    EXPECT_EQ(d->text.has_value(), std::string(c.keystroke) == "enter") << c.keystroke;
  }
}

}  // namespace
