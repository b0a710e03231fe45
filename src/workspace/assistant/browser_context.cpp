/*
 * Words a page's address and trimmed title into a fixed block that asks for the code behind it.
 */
#include "workspace/assistant/browser_context.h"

#include "text/unicode.h"

namespace workspace::assistant {

std::string browser_context(std::string_view url, std::string_view title) {
  std::string_view t = text::trim(title);
  std::string page(url);
  // A blank title, or one that only repeats the address, is left out.
  if (!t.empty() && t != url) page += " (\"" + std::string(t) + "\")";
  return "<context>\nSent from orvane's built-in browser, which is showing " + page +
         ". The request is likely about how that page looks or behaves; find the code in this "
         "project that serves it and change that.\n</context>";
}

}  // namespace workspace::assistant
