// Focus handles. A view creates a `FocusHandle` and tracks it on one of its elements;
// the focus chain is the path of the last drawn frame from the root element to the
// element tracking the focused handle. Key contexts, action listeners and key-down
// listeners along that path receive the keyboard.
#pragma once

#include <cstdint>
#include <memory>

namespace gui {

class Window;
using FocusId = uint64_t;

// A counted handle to one focus target; copies name the same target.
class FocusHandle {
 public:
  FocusHandle() = default;
  static FocusHandle create();
  FocusId id() const { return id_ ? *id_ : 0; }
  explicit operator bool() const { return id_ != nullptr; }
  friend bool operator==(const FocusHandle& a, const FocusHandle& b) { return a.id() == b.id(); }

  void focus(Window& window) const;
  // The handle itself has the focus.
  bool is_focused(const Window& window) const;
  // The handle or an element inside its element has the focus (last frame).
  bool contains_focused(const Window& window) const;

 private:
  std::shared_ptr<const FocusId> id_;
};

}  // namespace gui
