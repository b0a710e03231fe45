// Loaded into the real program (LD_PRELOAD): each time the toolkit reads its table of
// compose sequences, a line goes to the file named by COMPOSE_READ_MARK; the table is
// then read by the real library.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

struct xkb_context;
struct xkb_compose_table;

extern "C" xkb_compose_table* xkb_compose_table_new_from_locale(xkb_context* context,
                                                                const char* locale, int flags) {
  if (const char* mark = std::getenv("COMPOSE_READ_MARK")) {
    if (std::FILE* f = std::fopen(mark, "a")) {
      std::fputs("read\n", f);
      std::fclose(f);
    }
  }
  // The toolkit's plugin loads the library privately: it is looked up there, not next.
  using Read = xkb_compose_table* (*)(xkb_context*, const char*, int);
  void* library = ::dlopen("libxkbcommon.so.0", RTLD_NOW | RTLD_NOLOAD);
  const auto real =
      library ? reinterpret_cast<Read>(::dlsym(library, "xkb_compose_table_new_from_locale"))
              : nullptr;
  return real ? real(context, locale, flags) : nullptr;
}
