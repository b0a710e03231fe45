/*
 * Turns the pane's actions into DevTools commands on a client shared with the reader thread. Most
 * go through to_page and their replies are ignored, so a refused command goes unnoticed here. The
 * selection and the element pick instead register a handler, which the reader runs when the answer
 * comes. The client also holds state that links calls: the history that steps count from, and the
 * viewport that is applied again after a navigation.
 */
#include "browser/browser.h"

#include <climits>
#include <thread>

#include "platform/thread_name.h"

namespace browser {

namespace {

// A selection inside a text field is not part of window.getSelection(), so the focused element is
// asked first, and an exception there falls through to the window. It must stay a single
// expression without a final semicolon, since selected_text embeds it in an assignment.
constexpr const char* kSelectedTextScript =
    "(() => { const el = document.activeElement; if (el && typeof el.value === 'string' && "
    "'selectionStart' in el) { try { return el.value.substring(el.selectionStart, "
    "el.selectionEnd); } catch (e) {} } return String(window.getSelection()); })()";

const char* mouse_kind(MouseEventKind k) {
  switch (k) {
    case MouseEventKind::Pressed:
      return "mousePressed";
    case MouseEventKind::Released:
      return "mouseReleased";
    case MouseEventKind::Moved:
      break;
  }
  return "mouseMoved";
}

const char* button_name(PageMouseButton b) {
  switch (b) {
    case PageMouseButton::Left:
      return "left";
    case PageMouseButton::Middle:
      return "middle";
    case PageMouseButton::Right:
      return "right";
    case PageMouseButton::None:
      break;
  }
  return "none";
}

// `name` is matched against the keystroke; `key` serves as both the key and the code of the page's
// event.
struct NamedKey {
  const char* name;
  const char* key;
  uint32_t code;
};

constexpr NamedKey kNamedKeys[] = {
    {"up", "ArrowUp", 38},       {"down", "ArrowDown", 40},    {"left", "ArrowLeft", 37},
    {"right", "ArrowRight", 39}, {"home", "Home", 36},         {"end", "End", 35},
    {"pageup", "PageUp", 33},    {"pagedown", "PageDown", 34}, {"tab", "Tab", 9},
    {"enter", "Enter", 13},      {"escape", "Escape", 27},     {"backspace", "Backspace", 8},
    {"delete", "Delete", 46},
};

// Accepts f1 to f12: "f5" gives F5 with code 116. A lone "f" is too short and stays a letter, and
// "f05" is refused for its leading zero.
std::optional<KeyDescriptor> function_key(std::string_view name) {
  if (name.size() < 2 || name.size() > 3 || name[0] != 'f') return std::nullopt;
  int n = 0;
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 12 || name[1] == '0') return std::nullopt;
  std::string key = "F" + std::to_string(n);
  return KeyDescriptor{key, key, static_cast<uint32_t>(111 + n), std::nullopt};
}

}  // namespace

uint32_t modifier_mask(const gui::Modifiers& m) {
  return (m.alt ? 1 : 0) | (m.control ? 2 : 0) | (m.platform ? 4 : 0) | (m.shift ? 8 : 0);
}

// The order matters: named keys match with or without modifiers, space only in a chord, then
// function keys, and letters and digits only in a chord. Enter alone carries text, which makes
// send_key deliver a character with it.
std::optional<KeyDescriptor> key_descriptor(const gui::Keystroke& k) {
  const std::string& name = k.key;
  for (const NamedKey& n : kNamedKeys)
    if (name == n.name)
      return KeyDescriptor{n.key, n.key, n.code,
                           name == "enter" ? std::optional<std::string>("\r") : std::nullopt};
  // Alt or shift alone makes no chord, so such letters still arrive as typed text.
  const bool chord = k.modifiers.control || k.modifiers.platform;
  if (name == "space" && chord) return KeyDescriptor{" ", "Space", 32, std::nullopt};
  if (auto f = function_key(name)) return f;
  // The length is in bytes, so a character outside ASCII gives none even in a chord.
  if (!chord || name.size() != 1) return std::nullopt;
  const char c = name[0];
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    // Clearing bit 0x20 turns "a" (0x61) into "A" (0x41) and leaves capitals alone; this holds
    // only for the letters just tested. Control+a gives key "a", code "KeyA" and number 65; with
    // shift only the key changes, to "A".
    const char upper = static_cast<char>(c & ~0x20);
    std::string key(1, k.modifiers.shift ? upper : c);
    return KeyDescriptor{key, std::string("Key") + upper, static_cast<uint32_t>(upper),
                         std::nullopt};
  }
  if (c >= '0' && c <= '9')
    return KeyDescriptor{name, "Digit" + name, static_cast<uint32_t>(c), std::nullopt};
  return std::nullopt;
}

Json screencast_params() {
  return Json{{"format", "jpeg"}, {"quality", 85}};
}

// The close request goes out first, then a detached thread waits for the exit, so the caller is
// not held up. The thread's own share keeps the client alive after this object is gone. A failed
// thread start is caught because an exception leaving a destructor would end the program.
Browser::~Browser() {
  client_->send(client_->take_id(), "Browser.close", Json::object(), false);
  try {
    platform::spawn_named_thread("chromium-exit", [client = client_] {
      client->watch_shutdown();
    }).detach();
  } catch (const std::system_error&) {
    // Without a watchdog the client's last share ends the process group instead.
  }
}

// The id is not registered as pending, so the reader drops the reply. Before a session is set, the
// client sends nothing.
void Browser::to_page(std::string_view method, Json params) {
  client_->send(client_->take_id(), method, std::move(params), true);
}

void Browser::navigate(std::string_view url) {
  to_page("Page.navigate", Json{{"url", url}});
}

// The step counts from the stored history, which the reader asks for again after every
// navigation of the page, so it already holds the page just navigated to.
void Browser::go_to_history_entry(int step) {
  // A copy taken under the client's lock, so the index and the entries belong together even if the
  // reader stores a new history meanwhile.
  NavigationHistory h = client_->history();
  // Widened before negating, because the lowest int has no positive counterpart in int.
  const uint64_t distance = static_cast<uint64_t>(step < 0 ? -static_cast<int64_t>(step) : step);
  // Stops a step back past the first entry, where the unsigned subtraction below would wrap. From
  // index 2, a step of -2 reaches 0 and -3 does nothing.
  if (step < 0 && distance > h.current_index) return;
  const uint64_t target = step < 0 ? h.current_index - distance : h.current_index + distance;
  if (target < h.current_index && step > 0) return;  // wrapped around
  // Also catches an empty history, where even target 0 has no entry.
  if (target >= h.entry_ids.size()) return;
  to_page("Page.navigateToHistoryEntry", Json{{"entryId", h.entry_ids[target]}});
}

void Browser::insert_text(std::string_view text) {
  to_page("Input.insertText", Json{{"text", text}});
}

// Sends press and release together. "keyDown" with text also produces a character; "rawKeyDown"
// reports the key alone.
void Browser::send_key(const KeyDescriptor& key, uint32_t modifiers) {
  Json down = Json::object();
  down["type"] = key.text ? "keyDown" : "rawKeyDown";
  down["key"] = key.key;
  down["code"] = key.code;
  down["windowsVirtualKeyCode"] = key.windows_virtual_key_code;
  down["modifiers"] = modifiers;
  if (key.text) down["text"] = *key.text;
  to_page("Input.dispatchKeyEvent", std::move(down));
  Json up = Json::object();
  up["type"] = "keyUp";
  up["key"] = key.key;
  up["code"] = key.code;
  up["windowsVirtualKeyCode"] = key.windows_virtual_key_code;
  up["modifiers"] = modifiers;
  to_page("Input.dispatchKeyEvent", std::move(up));
}

void Browser::send_mouse(MouseEventKind kind, float x, float y, PageMouseButton button,
                         uint32_t buttons, uint32_t click_count, uint32_t modifiers) {
  Json p = Json::object();
  p["type"] = mouse_kind(kind);
  // number() gives JSON null for a value that isn't finite, which JSON can't express.
  p["x"] = number(x);
  p["y"] = number(y);
  p["button"] = button_name(button);
  p["buttons"] = buttons;
  p["clickCount"] = click_count;
  p["modifiers"] = modifiers;
  to_page("Input.dispatchMouseEvent", std::move(p));
}

void Browser::send_wheel(float x, float y, float delta_x, float delta_y, uint32_t modifiers) {
  Json p = Json::object();
  p["type"] = "mouseWheel";
  p["x"] = number(x);
  p["y"] = number(y);
  p["deltaX"] = number(delta_x);
  p["deltaY"] = number(delta_y);
  p["modifiers"] = modifiers;
  to_page("Input.dispatchMouseEvent", std::move(p));
}

void Browser::set_viewport(uint32_t width, uint32_t height, float scale) {
  Json p = Json::object();
  // The protocol reads a size of 0 as no override, so an empty pane asks for one pixel instead.
  p["width"] = std::max<uint32_t>(width, 1);
  p["height"] = std::max<uint32_t>(height, 1);
  p["deviceScaleFactor"] = number(scale);
  p["mobile"] = false;
  // Stored before it is sent, so that a navigation handled by the reader in between applies the
  // new size. This copy must also precede the move below.
  client_->set_device_metrics(p);
  to_page("Emulation.setDeviceMetricsOverride", std::move(p));
}

void Browser::set_screencast(bool on) {
  if (on)
    to_page("Page.startScreencast", screencast_params());
  else
    to_page("Page.stopScreencast", Json::object());
}

void Browser::set_composition(std::string_view text, uint32_t selection_start,
                              uint32_t selection_end) {
  Json p = Json::object();
  p["text"] = text;
  p["selectionStart"] = selection_start;
  p["selectionEnd"] = selection_end;
  to_page("Input.imeSetComposition", std::move(p));
}

void Browser::page_command(std::string_view method) {
  to_page(method, Json::object());
}

// The handler runs on the reader thread and owns the sender through a shared pointer, which keeps
// the lambda copyable. Returning early drops the sender without an answer.
gui::Reply<std::string> Browser::selected_text(bool cut) {
  auto [tx, rx] = gui::reply<std::string>();
  auto sender = std::make_shared<gui::ReplySender<std::string>>(std::move(tx));
  // Cutting reads the text before deleting it, as the deletion takes the selection away, and
  // deletes nothing when the text is empty.
  std::string expression = cut ? std::string("(() => { const text = ") + kSelectedTextScript +
                                     "; if (text) document.execCommand('delete'); return text; })()"
                               : std::string(kSelectedTextScript);
  Json p = Json::object();
  p["expression"] = std::move(expression);
  p["returnByValue"] = true;
  client_->request("Runtime.evaluate", std::move(p), true, [sender](Result<Json> outcome) {
    if (!outcome || !outcome->is_object()) return;
    // The client has already unwrapped the reply; this inner "result" describes the evaluated
    // value.
    auto result = outcome->find("result");
    if (result == outcome->end() || !result->is_object()) return;
    auto value = result->find("value");
    if (value != result->end() && value->is_string()) sender->send(value->get<std::string>());
  });
  // A structured binding is not moved implicitly on return, so the move is written out.
  return std::move(rx);
}

gui::Reply<Picked> Browser::pick_element() {
  auto [tx, rx] = gui::reply<Picked>();
  auto sender = std::make_shared<gui::ReplySender<Picked>>(std::move(tx));
  Json p = Json::object();
  p["expression"] = kPickScript;
  // Holds the reply back until the script's promise settles, so the answer can come long after
  // this call returns.
  p["awaitPromise"] = true;
  p["returnByValue"] = true;
  client_->request("Runtime.evaluate", std::move(p), true, [sender](Result<Json> outcome) {
    if (!outcome || !outcome->is_object()) return;
    auto result = outcome->find("result");
    if (result == outcome->end() || !result->is_object()) return;
    auto value = result->find("value");
    if (value == result->end() || !value->is_string()) return;
    if (auto picked = Picked::parse(value->get_ref<const std::string&>()))
      sender->send(std::move(*picked));
  });
  return std::move(rx);
}

// Leaves the pending handler of pick_element in place; it goes when its own reply arrives or the
// reader ends.
void Browser::cancel_pick() {
  to_page("Runtime.evaluate", Json{{"expression", kCancelPickScript}});
}

}  // namespace browser
