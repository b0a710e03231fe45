/*
 * Keeps a name-to-record table from which actions are built by name. Registration takes the lock
 * exclusively and checks that names and type identities match one to one; lookups share the lock.
 * No method removes or replaces a record.
 */
#include "gui/action.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "gui/check.h"

namespace gui {

ActionTypeId ActionTypeId::of_name(std::string_view name) {
  // Two independent 64-bit FNV-1a hashes; the registry refuses colliding names.
  uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
  for (unsigned char c : name) {
    a = (a ^ c) * 0x100000001b3ull;
    // The offset makes this half mix a different number than the first for the same byte: "A"
    // enters as 65 there and as 223 here.
    b = (b ^ (c + 0x9e)) * 0x100000001b3ull;
  }
  return {a, b};
}

struct ActionRegistry::Impl {
  mutable std::shared_mutex mutex;
  std::unordered_map<std::string, ActionRecord> by_name;
};

ActionRegistry::ActionRegistry() : impl_(std::make_unique<Impl>()) {
  add<NoAction>();
}

ActionRegistry& ActionRegistry::global() {
  // Never deleted, so the registry stays usable while static objects are destroyed at exit.
  static ActionRegistry* registry = new ActionRegistry();
  return *registry;
}

void ActionRegistry::add_record(ActionRecord record) {
  std::unique_lock lock(impl_->mutex);
  auto it = impl_->by_name.find(record.name);
  if (it != impl_->by_name.end()) {
    GUI_CHECK(it->second.type_id == record.type_id, "two action types share one name");
    // The first record stays; the repeated one is dropped.
    return;
  }
  for (auto& [name, other] : impl_->by_name) {
    GUI_CHECK(!(other.type_id == record.type_id), "two action names share one type identity");
  }
  std::string key = record.name;
  impl_->by_name.emplace(std::move(key), std::move(record));
}

Result<std::unique_ptr<Action>> ActionRegistry::build(std::string_view name,
                                                      const nlohmann::json& value) const {
  std::shared_lock lock(impl_->mutex);
  auto it = impl_->by_name.find(std::string(name));
  if (it == impl_->by_name.end())
    return err("There is no action named “" + std::string(name) + "”.");
  // The builder runs under the shared lock, so it must not register actions itself.
  return it->second.build(value);
}

const ActionRecord* ActionRegistry::find(std::string_view name) const {
  std::shared_lock lock(impl_->mutex);
  auto it = impl_->by_name.find(std::string(name));
  // The pointer stays good after the lock is released: a growing unordered_map does not move its
  // elements.
  return it == impl_->by_name.end() ? nullptr : &it->second;
}

std::vector<std::string> ActionRegistry::names() const {
  std::shared_lock lock(impl_->mutex);
  std::vector<std::string> out;
  for (auto& [name, r] : impl_->by_name) out.push_back(name);
  return out;
}

size_t ActionRegistry::size() const {
  std::shared_lock lock(impl_->mutex);
  return impl_->by_name.size();
}

}  // namespace gui
