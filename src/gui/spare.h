// A value this thread keeps between uses: taken from the thread's spares (made when there
// is none) and given back emptied, its room kept, when it goes. For the lists a frame or a
// present fills anew each time: made afresh, each costs its allocations and sends the
// allocator merging its small free blocks first. Users alive at once on a thread (nested
// layouts, a picture's painter inside the window's) take one each.
#pragma once

#include <memory>
#include <new>
#include <vector>

namespace gui {

// `T` has clear(), which empties it and keeps its room.
template <class T>
class Spare {
 public:
  Spare() {
    auto& kept = spares();
    if (kept.empty()) {
      value_ = std::make_unique<T>();
    } else {
      value_ = std::move(kept.back());
      kept.pop_back();
    }
  }
  ~Spare() {
    value_->clear();
    try {
      spares().push_back(std::move(value_));
    } catch (const std::bad_alloc&) {
      // No room to keep it: it goes, and the next user makes its own.
    }
  }
  Spare(const Spare&) = delete;
  Spare& operator=(const Spare&) = delete;
  T& operator*() const { return *value_; }
  T* operator->() const { return value_.get(); }

 private:
  static std::vector<std::unique_ptr<T>>& spares() {
    thread_local std::vector<std::unique_ptr<T>> kept;
    return kept;
  }
  std::unique_ptr<T> value_;
};

}  // namespace gui
