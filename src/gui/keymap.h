// Key bindings. A keystroke is written as modifiers joined by "-" and then a key name:
// "secondary-shift-p", "ctrl-q", "alt-\\", "f12", "secondary-shift--". "secondary" is the
// platform's command modifier: Ctrl here. A binding may hold several keystrokes separated
// by spaces ("secondary-k secondary-s").
//
// Key contexts: every element on the focus chain may carry a context entry of one or
// more identifiers ("Editor completing finding"). A binding's predicate is made of
// identifiers, `!`, `&&`, `||`, parentheses and `A > B` (B directly inside A); it matches
// at the deepest entry of the chain where it holds, and `!P` holds at an entry when P
// holds neither there nor at any entry nearer the focus. A binding without a predicate
// is global and ranks below every contextual one.
//
// Precedence: the binding whose predicate matched deepest wins; among equally deep ones
// the one registered last. The no-op action ends the list of candidates, so the key
// goes on to key-down listeners and text input. Shifted punctuation is folded, so
// "secondary-|" and "secondary-shift-\\" name the same key press.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "gui/action.h"

namespace gui {

// Modifier keys held with a key.
struct Modifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;  // the Super (Windows) key
  bool function = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
  bool any() const { return control || alt || shift || platform || function; }
};

// One key press, or one keystroke of a binding as written.
struct Keystroke {
  Modifiers modifiers;
  std::string key;                      // as written or reported: "a", "left", "\\", "|"
  std::optional<std::string> key_char;  // the text the press produces, when it does

  static Result<Keystroke> parse(std::string_view text);
  // Letters in lower case, shifted punctuation as shift plus its base key.
  Keystroke normalized() const;
  // Same key press, after folding.
  bool same_press(const Keystroke& other) const;
  // The canonical text ("ctrl-shift-p").
  std::string to_string() const;
};

// The context entry of one element: a set of identifiers.
struct KeyContext {
  std::vector<std::string> identifiers;
  static KeyContext parse(std::string_view text);
  bool contains(std::string_view id) const;
  void add(std::string id);
  bool empty() const { return identifiers.empty(); }
};

// A parsed key-context predicate.
class ContextPredicate {
 public:
  static Result<ContextPredicate> parse(std::string_view text);
  // The number of chain entries up to the deepest one where the predicate holds.
  std::optional<size_t> depth_of(const std::vector<KeyContext>& chain) const;
  bool eval(const std::vector<KeyContext>& chain, size_t at) const;
  struct Node;

 private:
  std::shared_ptr<const Node> root_;
};

// Keystrokes, the action they run, and where they apply.
struct KeyBinding {
  std::vector<Keystroke> keystrokes;
  std::shared_ptr<const Action> action;
  std::optional<ContextPredicate> predicate;
  std::string context;  // the predicate text as given ("" for global)

  static Result<KeyBinding> create(std::string_view keystrokes, const Action& action,
                                   std::string_view context = {});
  template <class A>
  static Result<KeyBinding> make(std::string_view keystrokes, std::string_view context = {}) {
    return create(keystrokes, A(), context);
  }
  bool is_noop() const;
};

// Every binding, in registration order.
class Keymap {
 public:
  void add(KeyBinding binding);
  void add_all(std::vector<KeyBinding> bindings);
  size_t size() const { return bindings_.size(); }
  const std::vector<KeyBinding>& bindings() const { return bindings_; }

  struct Match {
    std::vector<const KeyBinding*> bindings;  // full matches, highest precedence first
    bool pending = false;                     // a longer binding may still complete
  };
  // Matches the keystrokes typed so far against the focus chain.
  Match match(const std::vector<Keystroke>& typed, const std::vector<KeyContext>& chain) const;

  // Bindings of `action` that apply to `chain` and are not shadowed by a later binding
  // of the same keystrokes, highest precedence first.
  std::vector<const KeyBinding*> bindings_for_action(const Action& action,
                                                     const std::vector<KeyContext>& chain) const;
  const KeyBinding* highest_precedence_binding(const Action& action,
                                               const std::vector<KeyContext>& chain) const;

 private:
  std::optional<size_t> depth(const KeyBinding& b, const std::vector<KeyContext>& chain) const;
  std::vector<KeyBinding> bindings_;
  // Each binding's keystrokes normalized, once: a key is matched against every binding.
  std::vector<std::vector<Keystroke>> presses_;
};

}  // namespace gui
