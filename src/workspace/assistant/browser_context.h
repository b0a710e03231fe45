// The block that goes with a request to the assistant made from the built-in browser.
#pragma once

#include <string>
#include <string_view>

namespace workspace::assistant {

// The context block of a request made from the browser pane showing `url` titled `title`.
std::string browser_context(std::string_view url, std::string_view title);

}  // namespace workspace::assistant
