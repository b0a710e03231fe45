// Actions: user commands as values without data, named "namespace::Name". Every action
// type is registered once, before the application starts, in the process-wide
// registry, which builds any action from its name. The framework's own no-op action
// unbinds a keystroke in a key context (see keymap.h).
//
// Declare an action type with `GUI_ACTION(Name, "ns::Name")` inside its namespace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace gui {

// A 128-bit identity unique to an action type (derived from its unique name).
struct ActionTypeId {
  uint64_t hi = 0;
  uint64_t lo = 0;
  friend bool operator==(const ActionTypeId&, const ActionTypeId&) = default;
  static ActionTypeId of_name(std::string_view name);
};

// The value of one action; equality compares type identities only.
class Action {
 public:
  virtual ~Action() = default;
  virtual std::string_view name() const = 0;
  virtual ActionTypeId type_id() const = 0;
  virtual std::unique_ptr<Action> boxed_clone() const = 0;
  bool equals(const Action& other) const { return type_id() == other.type_id(); }
  friend bool operator==(const Action& a, const Action& b) { return a.equals(b); }
};

// Base of the concrete action types: `Derived::kName` is its name.
template <class Derived>
class ActionBase : public Action {
 public:
  static ActionTypeId static_type_id() {
    static const ActionTypeId id = ActionTypeId::of_name(Derived::kName);
    return id;
  }
  std::string_view name() const override { return Derived::kName; }
  ActionTypeId type_id() const override { return static_type_id(); }
  std::unique_ptr<Action> boxed_clone() const override { return std::make_unique<Derived>(); }
};

#define GUI_ACTION(Type, action_name)                      \
  struct Type : ::gui::ActionBase<Type> {                  \
    static constexpr std::string_view kName = action_name; \
  }

// The framework's no-op action: bound in a key context, it hides less specific bindings
// of the keystroke so that the key reaches key-down listeners and text input.
GUI_ACTION(NoAction, "gui::NoAction");

// One registered action type.
struct ActionRecord {
  std::string name;
  ActionTypeId type_id;
  // Makes a value; the JSON value is ignored and building never fails.
  std::function<std::unique_ptr<Action>(const nlohmann::json&)> build;
  std::optional<nlohmann::json> json_schema;
  std::vector<std::string> deprecated_aliases;
  std::optional<std::string> deprecation_message;
  std::optional<std::string> documentation;
};

// The process-wide registry of action types.
class ActionRegistry {
 public:
  static ActionRegistry& global();

  template <class A>
  void add() {
    add_record(ActionRecord{
        std::string(A::kName),
        A::static_type_id(),
        [](const nlohmann::json&) -> std::unique_ptr<Action> { return std::make_unique<A>(); },
        std::nullopt,
        {},
        std::nullopt,
        std::nullopt});
  }
  // Adding a name twice is a programming error; adding the same record again is not.
  void add_record(ActionRecord record);

  Result<std::unique_ptr<Action>> build(std::string_view name,
                                        const nlohmann::json& value = nullptr) const;
  const ActionRecord* find(std::string_view name) const;
  std::vector<std::string> names() const;
  size_t size() const;

 private:
  ActionRegistry();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Which pass of a dispatch a listener runs in: root to leaf, then leaf to root.
enum class DispatchPhase { Capture, Bubble };

}  // namespace gui
