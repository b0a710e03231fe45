// SharedStore<T>: a process-wide value behind a reader-writer lock. Readers copy it or
// look into it under the read lock; writers build the new value first and swap it in
// whole, so no reader ever sees a mix. A thread that dies while holding the lock does
// not make the store unusable: the lock cannot be left poisoned.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace core {

// One shared value of T; every access is short and takes the lock only to copy or swap.
template <class T>
class SharedStore {
 public:
  SharedStore() = default;
  explicit SharedStore(T initial) : value_(std::move(initial)) {}

  // A copy of the current value.
  T get() const {
    std::shared_lock lock(mutex_);
    return value_;
  }

  // Runs `look` on the current value under the read lock and returns what it returns.
  template <class F>
  auto read(F&& look) const {
    std::shared_lock lock(mutex_);
    return look(std::as_const(value_));
  }

  // Puts `fresh` in place of the current value; the old one is released after the lock.
  void replace(T fresh) {
    {
      std::unique_lock lock(mutex_);
      std::swap(value_, fresh);
    }
  }

 private:
  mutable std::shared_mutex mutex_;
  T value_{};
};

}  // namespace core
