// Focus handles. A view creates a `FocusHandle` and tracks it on one of its elements;
// the focus chain is the path of the last drawn frame from the root element to the
// element tracking the focused handle. Key contexts, action listeners and key-down
// listeners along that path receive the keyboard. An element tracking a handle may
// listen for focus-in (the path comes to include it) and focus-out (the path stops
// including it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace gui {

class App;
class Window;
using FocusId = uint64_t;

// What an element hears when the focus path comes to include it, or stops including it.
using FocusListener = std::function<void(Window&, App&)>;
struct FocusListeners {
  FocusListener in;
  FocusListener out;
};
// The focus listeners of one frame, by the handle of the element that registered them.
struct FocusListenerSet {
  std::vector<FocusListener> in;
  std::vector<FocusListener> out;
};
using FocusListenerMap = std::unordered_map<FocusId, FocusListenerSet>;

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
