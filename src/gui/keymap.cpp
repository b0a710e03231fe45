/*
 * Turns the text of key bindings into keystrokes, actions and context predicates, and finds the
 * bindings that fit the keys typed and the focus chain. KeyBinding::create splits and parses the
 * text, reporting bad input as an error Result, and Keymap::add stores the outcome next to its
 * folded keystrokes. Keymap::match compares folded keystrokes first, asks the predicate how deep
 * it holds, then sorts the hits by depth and registration order. The chain runs from the outermost
 * entry to the focused one, and the predicate code relies on that order.
 */
#include "gui/keymap.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace gui {

namespace {

// Punctuation typed with Shift on the reference (US) layout, and its base key.
constexpr std::pair<char, char> kShifted[] = {
    {'~', '`'}, {'!', '1'},  {'@', '2'}, {'#', '3'},  {'$', '4'}, {'%', '5'}, {'^', '6'},
    {'&', '7'}, {'*', '8'},  {'(', '9'}, {')', '0'},  {'_', '-'}, {'+', '='}, {'{', '['},
    {'}', ']'}, {'|', '\\'}, {':', ';'}, {'"', '\''}, {'<', ','}, {'>', '.'}, {'?', '/'},
};

// Built once, on the first call. The transparent std::less<> lets valid_key look up a string_view
// without making a string of it.
const std::set<std::string, std::less<>>& named_keys() {
  static const std::set<std::string, std::less<>> names = [] {
    std::set<std::string, std::less<>> s = {
        "left",  "right", "up",     "down",  "pageup", "pagedown", "home",      "end",
        "enter", "tab",   "escape", "space", "insert", "delete",   "backspace", "menu"};
    for (int i = 1; i <= 24; ++i) s.insert("f" + std::to_string(i));
    return s;
  }();
  return names;
}

bool valid_key(std::string_view key) {
  if (key.empty()) return false;
  if (key.size() == 1) return !std::isspace(static_cast<unsigned char>(key[0]));
  // A single non-ASCII character is a key of its own.
  auto lead = static_cast<unsigned char>(key[0]);
  // The UTF-8 lead byte gives the length of the character. "é" starts with 0xC3, so len is 2 and
  // its two bytes pass; "éa" has three bytes and falls through to the named keys, where it is not
  // found.
  size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (len > 1 && key.size() == len) return true;
  return named_keys().count(key) > 0;
}

}  // namespace

Result<Keystroke> Keystroke::parse(std::string_view text) {
  Keystroke k;
  std::string_view rest = text;
  struct Prefix {
    std::string_view word;
    bool Modifiers::*flag;
  };
  static constexpr Prefix prefixes[] = {
      {"secondary-", &Modifiers::control}, {"ctrl-", &Modifiers::control},
      {"alt-", &Modifiers::alt},           {"shift-", &Modifiers::shift},
      {"super-", &Modifiers::platform},    {"fn-", &Modifiers::function},
  };
  // Passes repeat until one strips nothing, so modifiers may come in any order. "shift-ctrl-p"
  // loses "shift-" in the first pass and "ctrl-" in the second; the third finds nothing and leaves
  // "p".
  for (bool found = true; found;) {
    found = false;
    for (auto& p : prefixes) {
      // The remainder must keep a key: in "ctrl--" the last "-" is the key.
      if (rest.size() > p.word.size() && rest.substr(0, p.word.size()) == p.word) {
        k.modifiers.*p.flag = true;
        rest.remove_prefix(p.word.size());
        found = true;
      }
    }
  }
  // A bare "ctrl-" is not stripped, since nothing would remain after it, and so it fails here as
  // an unknown key.
  if (!valid_key(rest)) {
    return err("The keystroke “" + std::string(text) + "” does not name a key.");
  }
  k.key = std::string(rest);
  return k;
}

// Drops key_char, so the text a press produces plays no part in comparisons. "A" becomes shift
// plus "a", and "|" becomes shift plus "\\". No base key is itself in the shifted column, so
// normalizing twice gives the same result as once.
Keystroke Keystroke::normalized() const {
  Keystroke n{modifiers, key, std::nullopt};
  if (n.key.size() == 1) {
    char c = n.key[0];
    if (std::isupper(static_cast<unsigned char>(c))) {
      n.key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      n.modifiers.shift = true;
    }
    for (auto [shifted, base] : kShifted) {
      if (c == shifted) {
        n.key[0] = base;
        n.modifiers.shift = true;
      }
    }
  }
  return n;
}

namespace {
// Of two keystrokes already normalized.
bool alike(const Keystroke& a, const Keystroke& b) {
  return a.modifiers == b.modifiers && a.key == b.key;
}
}  // namespace

bool Keystroke::same_press(const Keystroke& other) const {
  return alike(normalized(), other.normalized());
}

// Writes the modifiers in a fixed order, whatever order they were parsed in, and leaves the key
// unfolded. A keystroke read from "secondary-p" comes out as "ctrl-p", because both prefixes set
// the same flag.
std::string Keystroke::to_string() const {
  std::string s;
  if (modifiers.control) s += "ctrl-";
  if (modifiers.alt) s += "alt-";
  if (modifiers.shift) s += "shift-";
  if (modifiers.platform) s += "super-";
  if (modifiers.function) s += "fn-";
  return s + key;
}

KeyContext KeyContext::parse(std::string_view text) {
  KeyContext c;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) c.add(std::string(text.substr(start, i - start)));
  }
  return c;
}

bool KeyContext::contains(std::string_view id) const {
  return std::find(identifiers.begin(), identifiers.end(), id) != identifiers.end();
}

// Keeps identifiers unique, in order of first appearance.
void KeyContext::add(std::string id) {
  if (!contains(id)) identifiers.push_back(std::move(id));
}

// ---- predicates ----

struct ContextPredicate::Node {
  // Identifier uses name, Not uses a, and And, Or and Child use both a and b. For Child, a is the
  // outer side and b the inner one.
  enum Kind { Identifier, Not, And, Or, Child } kind;
  std::string name;
  std::shared_ptr<const Node> a, b;

  // Needs at < chain.size(), because the Identifier case indexes the chain unchecked; both public
  // callers ensure it.
  bool eval(const std::vector<KeyContext>& chain, size_t at) const {
    switch (kind) {
      case Identifier:
        return chain[at].contains(name);
      case Not:
        // Looks from this entry towards the focus. With the chain "Workspace", "Editor", the
        // predicate "!Editor" fails at entry 0 too, since entry 1 has that identifier.
        for (size_t j = at; j < chain.size(); ++j) {
          if (a->eval(chain, j)) return false;
        }
        return true;
      case And:
        return a->eval(chain, at) && b->eval(chain, at);
      case Or:
        return a->eval(chain, at) || b->eval(chain, at);
      case Child:
        // The at > 0 test must come first: at - 1 would wrap around at the outermost entry.
        return at > 0 && b->eval(chain, at) && a->eval(chain, at - 1);
    }
    return false;
  }
};

namespace {

using NodePtr = std::shared_ptr<const ContextPredicate::Node>;

// Recursive descent over: child := or ('>' or)*; or := and ('||' and)*;
// and := unary ('&&' unary)*; unary := '!' unary | '(' child ')' | identifier.
class PredicateParser {
 public:
  explicit PredicateParser(std::string_view text) : s_(text) {}

  Result<NodePtr> parse() {
    auto n = child();
    if (!n) return n;
    skip();
    // Text left over after a complete expression is an error, as in "Editor )".
    if (i_ != s_.size()) return fail();
    return n;
  }

 private:
  Error fail() const { return err("The key context “" + std::string(s_) + "” cannot be read."); }
  void skip() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  // Skips whitespace even when the token is absent; on a mismatch nothing else is consumed.
  bool eat(std::string_view tok) {
    skip();
    if (s_.substr(i_, tok.size()) == tok) {
      i_ += tok.size();
      return true;
    }
    return false;
  }
  static NodePtr join(ContextPredicate::Node::Kind k, NodePtr a, NodePtr b) {
    return std::make_shared<ContextPredicate::Node>(ContextPredicate::Node{k, {}, a, b});
  }
  // Parses one precedence level, with next as the tighter one, and groups to the left. "A > B > C"
  // becomes (A > B) > C, so C is tested at an entry and A > B at the one outside it.
  Result<NodePtr> binary(Result<NodePtr> (PredicateParser::*next)(), std::string_view op,
                         ContextPredicate::Node::Kind kind) {
    auto left = (this->*next)();
    if (!left) return left;
    NodePtr acc = *left;
    while (eat(op)) {
      auto right = (this->*next)();
      if (!right) return right;
      acc = join(kind, acc, *right);
    }
    return NodePtr(acc);
  }
  Result<NodePtr> child() { return binary(&PredicateParser::disjunction, ">", Node::Child); }
  Result<NodePtr> disjunction() { return binary(&PredicateParser::conjunction, "||", Node::Or); }
  Result<NodePtr> conjunction() { return binary(&PredicateParser::unary, "&&", Node::And); }
  // "!" takes just the next unary, so "!A && B" means (!A) && B. Parentheses start again at child,
  // the loosest level.
  Result<NodePtr> unary() {
    if (eat("!")) {
      auto inner = unary();
      if (!inner) return inner;
      return NodePtr(join(Node::Not, *inner, nullptr));
    }
    if (eat("(")) {
      auto inner = child();
      if (!inner) return inner;
      if (!eat(")")) return fail();
      return inner;
    }
    skip();
    size_t start = i_;
    while (i_ < s_.size() &&
           (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_' || s_[i_] == '-')) {
      ++i_;
    }
    // Catches a missing operand, as in "A &&", and empty text.
    if (i_ == start) return fail();
    return NodePtr(std::make_shared<Node>(
        Node{Node::Identifier, std::string(s_.substr(start, i_ - start)), nullptr, nullptr}));
  }
  using Node = ContextPredicate::Node;
  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace

Result<ContextPredicate> ContextPredicate::parse(std::string_view text) {
  auto root = PredicateParser(text).parse();
  if (!root) return root.error();
  ContextPredicate p;
  // eval and depth_of dereference root_ without a check, so a predicate must come from a
  // successful parse before it is evaluated.
  p.root_ = *root;
  return p;
}

bool ContextPredicate::eval(const std::vector<KeyContext>& chain, size_t at) const {
  return at < chain.size() && root_->eval(chain, at);
}

// Searches from the focused entry outwards. The result is the index plus one, which keeps 0 free
// for bindings without a predicate; an empty chain gives nullopt.
std::optional<size_t> ContextPredicate::depth_of(const std::vector<KeyContext>& chain) const {
  for (size_t i = chain.size(); i-- > 0;) {
    if (root_->eval(chain, i)) return i + 1;
  }
  return std::nullopt;
}

// ---- bindings ----

Result<KeyBinding> KeyBinding::create(std::string_view keystrokes, const Action& action,
                                      std::string_view context) {
  KeyBinding b;
  size_t i = 0;
  while (i < keystrokes.size()) {
    size_t end = keystrokes.find(' ', i);
    if (end == std::string_view::npos) end = keystrokes.size();
    // Skips the empty pieces that leading or repeated spaces leave.
    if (end > i) {
      auto k = Keystroke::parse(keystrokes.substr(i, end - i));
      if (!k) return k.error();
      b.keystrokes.push_back(std::move(*k));
    }
    i = end + 1;
  }
  if (b.keystrokes.empty()) return err("A key binding needs a keystroke.");
  // The binding holds its own clone, so the caller's action need not outlive this call.
  b.action = std::shared_ptr<const Action>(action.boxed_clone());
  if (!context.empty()) {
    auto p = ContextPredicate::parse(context);
    if (!p) return p.error();
    b.predicate = std::move(*p);
    b.context = std::string(context);
  }
  return b;
}

bool KeyBinding::is_noop() const {
  return action->type_id() == NoAction::static_type_id();
}

namespace {
std::vector<Keystroke> normalized_all(const std::vector<Keystroke>& strokes) {
  std::vector<Keystroke> out;
  out.reserve(strokes.size());
  for (const Keystroke& k : strokes) out.push_back(k.normalized());
  return out;
}
}  // namespace

void Keymap::add(KeyBinding binding) {
  // presses_ and bindings_ share their indexes and must grow together. The keystrokes are folded
  // before the move below empties them.
  presses_.push_back(normalized_all(binding.keystrokes));
  bindings_.push_back(std::move(binding));
}

void Keymap::add_all(std::vector<KeyBinding> bindings) {
  for (auto& b : bindings) add(std::move(b));
}

// Zero means the binding applies everywhere, while nullopt means it does not apply to this chain;
// callers must test for a value, not for zero.
std::optional<size_t> Keymap::depth(const KeyBinding& b,
                                    const std::vector<KeyContext>& chain) const {
  if (!b.predicate) return 0;
  return b.predicate->depth_of(chain);
}

namespace {
// Both normalized.
bool starts_with(const std::vector<Keystroke>& binding, const std::vector<Keystroke>& typed) {
  // A binding shorter than what was typed cannot match. With nothing typed, any binding counts as
  // a match.
  if (binding.size() < typed.size()) return false;
  for (size_t i = 0; i < typed.size(); ++i) {
    if (!alike(binding[i], typed[i])) return false;
  }
  return true;
}

struct Ranked {
  size_t depth;
  size_t index;
  const KeyBinding* binding;
  // Sorts deeper matches first, then later registrations. Indexes differ, so the order has no
  // ties.
  bool operator<(const Ranked& o) const {
    return depth != o.depth ? depth > o.depth : index > o.index;
  }
};
}  // namespace

// The result points into bindings_, so it must not be kept across an add, which may move the
// elements.
Keymap::Match Keymap::match(const std::vector<Keystroke>& typed,
                            const std::vector<KeyContext>& chain) const {
  std::vector<Ranked> full;
  bool longer = false;
  const std::vector<Keystroke> pressed = normalized_all(typed);
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const auto& b = bindings_[i];
    if (!starts_with(presses_[i], pressed)) continue;
    auto d = depth(b, chain);
    if (!d) continue;
    // With the prefix already matched, equal length means a full match. A longer no-op binding
    // does not make the keymap wait for more keys.
    if (b.keystrokes.size() == typed.size()) {
      full.push_back({*d, i, &b});
    } else if (!b.is_noop()) {
      longer = true;
    }
  }
  std::sort(full.begin(), full.end());
  Match m;
  for (auto& r : full) {
    // Cuts off the no-op and whatever ranks below it: a no-op at depth 2 hides a global binding of
    // the same keys at depth 0.
    if (r.binding->is_noop()) break;
    m.bindings.push_back(r.binding);
  }
  // A full match wins over waiting, and a no-op counts as one here. If "ctrl-k" and "ctrl-k
  // ctrl-s" both apply, typing "ctrl-k" returns the first with pending false.
  m.pending = full.empty() && longer;
  return m;
}

std::vector<const KeyBinding*> Keymap::bindings_for_action(
    const Action& action, const std::vector<KeyContext>& chain) const {
  std::vector<Ranked> found;
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const auto& b = bindings_[i];
    if (!b.action->equals(action)) continue;
    auto d = depth(b, chain);
    if (!d) continue;
    bool shadowed = false;
    for (size_t j = i + 1; j < bindings_.size() && !shadowed; ++j) {
      const auto& later = bindings_[j];
      // Equal lengths turn the prefix test below into a test for the same keystrokes. A later
      // binding of the same action hides nothing.
      if (later.action->equals(action) || later.keystrokes.size() != b.keystrokes.size()) continue;
      if (!starts_with(presses_[j], presses_[i])) continue;
      shadowed = depth(later, chain).has_value();
    }
    if (!shadowed) found.push_back({*d, i, &b});
  }
  std::sort(found.begin(), found.end());
  std::vector<const KeyBinding*> out;
  for (auto& r : found) out.push_back(r.binding);
  return out;
}

// Returns null when no binding applies; otherwise the pointer refers to an element of bindings_
// and lasts until the keymap changes.
const KeyBinding* Keymap::highest_precedence_binding(const Action& action,
                                                     const std::vector<KeyContext>& chain) const {
  auto all = bindings_for_action(action, chain);
  return all.empty() ? nullptr : all.front();
}

}  // namespace gui
