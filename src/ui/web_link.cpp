/*
 * Lets a link reach the system opener only after an exact, case-sensitive check of its scheme.
 */
#include "ui/web_link.h"

#include <string>

#include "gui/app.h"
#include "gui/platform.h"

namespace ui {

bool is_web_link(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

void open_web_link(gui::App& app, std::string_view url) {
  if (is_web_link(url)) app.platform().open_url(std::string(url));
}

}  // namespace ui
