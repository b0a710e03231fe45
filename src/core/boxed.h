// Boxed<T>: one T on the heap, made with its holder and never empty, so that the holder's
// header needs only T's declaration. The holder defines its constructor and destructor
// where T is complete. Reached with `->` and `*`; it neither copies nor moves, so it is never left
// empty.
#pragma once

#include <memory>
#include <utility>

namespace core {

// A never-empty owning handle of one T whose type may be incomplete where it is declared.
template <class T>
class Boxed {
 public:
  Boxed() : value_(std::make_unique<T>()) {}
  template <class... Args>
  explicit Boxed(std::in_place_t, Args&&... args)
      : value_(std::make_unique<T>(std::forward<Args>(args)...)) {}
  Boxed(const Boxed&) = delete;
  Boxed& operator=(const Boxed&) = delete;

  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace core
