#include "platform/x11_keymap.h"

#include <xcb/xcb.h>
// The keyboard extension's header names a member "explicit", a keyword here.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/x11_present.h"

namespace platform {

namespace {

constexpr const char* kKeyboardCategory = "qt.qpa.xkeyboard";

std::atomic<bool> g_keymap_missing{false};
QtMessageHandler g_previous_handler = nullptr;
QLoggingCategory::CategoryFilter g_previous_filter = nullptr;

// "failed to compile a keymap", "failed to create XKB context": the toolkit holds no keymap.
void on_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && context.category &&
      std::strcmp(context.category, kKeyboardCategory) == 0 &&
      text.startsWith(QLatin1String("failed to"))) {
    g_keymap_missing = true;
  }
  // The toolkit hands back its default handler when none was installed.
  if (g_previous_handler) g_previous_handler(type, context, text);
}

// The warning is what tells, so rules that would silence it leave it on.
void keep_keyboard_warnings(QLoggingCategory* category) {
  if (g_previous_filter) g_previous_filter(category);
  if (std::strcmp(category->categoryName(), kKeyboardCategory) == 0)
    category->setEnabled(QtWarningMsg, true);
}

// The core keyboard's device, which the toolkit takes keymap changes from.
std::optional<std::uint8_t> core_keyboard(xcb_connection_t* c) {
  xcb_xkb_get_device_info_reply_t* info = xcb_xkb_get_device_info_reply(
      c, xcb_xkb_get_device_info(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 0, 0, 0, 0), nullptr);
  if (!info) return std::nullopt;
  const std::uint8_t device = info->deviceID;
  std::free(info);
  return device;
}

class KeymapRetry : public QAbstractNativeEventFilter {
 public:
  KeymapRetry(xcb_connection_t* c, std::uint8_t first_event) : c_(c), first_event_(first_event) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (!g_keymap_missing.load(std::memory_order_relaxed) || type != "xcb_generic_event_t")
      return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // A key sent again below is taken by the toolkit as it can: one retry per key.
    if (event->response_type & 0x80) return false;
    const std::uint8_t kind = event->response_type & 0x7f;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    if (!device_) device_ = core_keyboard(c_);
    if (!device_) return false;
    // Cleared first: a compile that fails again warns again.
    g_keymap_missing = false;
    xcb_xkb_map_notify_event_t changed{};
    changed.response_type = first_event_;
    changed.xkbType = XCB_XKB_MAP_NOTIFY;
    changed.time = key->time;
    changed.deviceID = *device_;
    static_assert(sizeof changed == 32 && sizeof *key == 32, "an event sent is 32 bytes");
    // Sent to our own window without a mask, each reaches the client that made it, in order.
    xcb_send_event(c_, false, key->event, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&changed));
    xcb_send_event(c_, false, key->event, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(key));
    xcb_flush(c_);
    return true;
  }

 private:
  xcb_connection_t* c_;
  std::uint8_t first_event_;
  std::optional<std::uint8_t> device_;
};

// A key code the server maps to no symbol at all.
std::optional<std::uint8_t> code_of_no_symbol(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const int first = setup->min_keycode, count = setup->max_keycode - first + 1;
  xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
      c, xcb_get_keyboard_mapping(c, setup->min_keycode, std::uint8_t(count)), nullptr);
  if (!map) return std::nullopt;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  const int per = map->keysyms_per_keycode;
  std::optional<std::uint8_t> found;
  for (int code = count - 1; code >= 0 && !found; --code)
    if (std::all_of(syms + code * per, syms + (code + 1) * per, [](auto s) { return s == 0; }))
      found = std::uint8_t(first + code);
  std::free(map);
  return found;
}

}  // namespace

std::optional<std::uint8_t> send_key_of_no_symbol(std::uint32_t window) {
  xcb_connection_t* c = toolkit_connection();
  if (!c || window == 0) return std::nullopt;
  const auto code = code_of_no_symbol(c);
  if (!code) return std::nullopt;
  xcb_key_press_event_t key{};
  key.response_type = XCB_KEY_PRESS;
  key.detail = *code;
  key.time = XCB_CURRENT_TIME;
  key.root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  key.event = window;
  key.same_screen = 1;
  // With the modifiers held now: the toolkit takes them from each key as the ones held.
  if (xcb_query_pointer_reply_t* pointer =
          xcb_query_pointer_reply(c, xcb_query_pointer(c, window), nullptr)) {
    key.state = pointer->mask;
    std::free(pointer);
  }
  // Sent without a mask, each reaches only the client that made the window, in order.
  xcb_send_event(c, false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&key));
  key.response_type = XCB_KEY_RELEASE;
  xcb_send_event(c, false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&key));
  xcb_flush(c);
  return code;
}

void notice_keymap_failures() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  g_previous_filter = QLoggingCategory::installFilter(keep_keyboard_warnings);
  g_previous_handler = qInstallMessageHandler(on_message);
}

void retry_keymap_at_keys() {
  static KeymapRetry* retry = nullptr;
  if (retry || !QCoreApplication::instance()) return;
  xcb_connection_t* c = toolkit_connection();
  if (!c) return;
  const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
  if (!xkb || !xkb->present) return;
  // Kept for the process's life, as the application's filters are.
  retry = new KeymapRetry(c, xkb->first_event);
  QCoreApplication::instance()->installNativeEventFilter(retry);
}

}  // namespace platform
