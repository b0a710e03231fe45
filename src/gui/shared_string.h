// SharedString: an immutable, reference-counted UTF-8 text. Copying one never copies
// its characters, so records that hold texts (settings, project names) copy cheaply.
#pragma once

#include <compare>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace gui {

// Immutable shared text; the empty text is a valid value.
class SharedString {
 public:
  SharedString() = default;
  SharedString(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  SharedString(std::string_view text) : SharedString(std::string(text)) {}
  SharedString(const char* text) : SharedString(std::string(text)) {}

  const std::string& str() const { return text_ ? *text_ : empty(); }
  std::string_view view() const { return str(); }
  operator std::string_view() const { return str(); }
  const char* c_str() const { return str().c_str(); }
  size_t size() const { return str().size(); }
  bool empty_text() const { return str().empty(); }
  // True when both hold the very same storage (not only equal characters).
  bool shares_with(const SharedString& other) const { return text_ == other.text_; }

  friend bool operator==(const SharedString& a, const SharedString& b) {
    return a.view() == b.view();
  }
  friend bool operator==(const SharedString& a, std::string_view b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const SharedString& a, const SharedString& b) {
    return a.view() <=> b.view();
  }

 private:
  static const std::string& empty() {
    static const std::string e;
    return e;
  }
  std::shared_ptr<const std::string> text_;
};

}  // namespace gui

template <>
struct std::hash<gui::SharedString> {
  size_t operator()(const gui::SharedString& s) const {
    return std::hash<std::string_view>()(s.view());
  }
};
