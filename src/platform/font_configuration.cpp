#include "platform/font_configuration.h"

#include <dlfcn.h>

namespace platform {

void preload_font_configuration() {
  // fontconfig comes into the process with the text system; looking it up there keeps it
  // out of our own link line and its headers out of the build.
  using Init = int (*)();
  if (auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"))) init();
}

}  // namespace platform
