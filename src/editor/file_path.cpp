#include "editor/file_path.h"

namespace editor {

namespace {

// Steps `it` over the components that do not count: empty ones, and "." past the first;
// `first` while none was kept.
void skip_left_out(std::filesystem::path::iterator& it, const std::filesystem::path::iterator& end,
                   bool first) {
  while (it != end && (it->empty() || (!first && it->native() == "."))) ++it;
}

}  // namespace

// Without building either list of components: the explorer asks it for every row it draws.
bool same_file_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.native() == b.native()) return true;
  auto ia = a.begin(), ib = b.begin();
  const auto ea = a.end(), eb = b.end();
  for (bool first = true;; first = false) {
    skip_left_out(ia, ea, first);
    skip_left_out(ib, eb, first);
    if (ia == ea || ib == eb) return ia == ea && ib == eb;
    if (ia->native() != ib->native()) return false;
    ++ia;
    ++ib;
  }
}

}  // namespace editor
