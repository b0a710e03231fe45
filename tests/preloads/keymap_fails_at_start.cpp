// Loaded into the real program (LD_PRELOAD): the toolkit's keymap compiles fail while the
// file named by KEYMAP_FAILS_WHILE exists, as they do while memory is short at the start;
// once it is gone they go to the real library.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>

struct xkb_context;
struct xkb_keymap;
struct xcb_connection_t;

extern "C" xkb_keymap* xkb_x11_keymap_new_from_device(xkb_context* context,
                                                      xcb_connection_t* connection,
                                                      std::int32_t device, int flags) {
  struct stat seen;
  const char* marker = std::getenv("KEYMAP_FAILS_WHILE");
  if (marker && ::stat(marker, &seen) == 0) return nullptr;
  // The toolkit's plugin loads the library privately: it is looked up there, not next.
  using Compile = xkb_keymap* (*)(xkb_context*, xcb_connection_t*, std::int32_t, int);
  void* library = ::dlopen("libxkbcommon-x11.so.0", RTLD_NOW | RTLD_NOLOAD);
  const auto real =
      library ? reinterpret_cast<Compile>(::dlsym(library, "xkb_x11_keymap_new_from_device"))
              : nullptr;
  return real ? real(context, connection, device, flags) : nullptr;
}
