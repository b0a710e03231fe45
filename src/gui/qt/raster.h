// The Qt side of a raster: the decoded QImage, in a format the raster paint engine
// blends onto a premultiplied target without converting it.
#pragma once

#include <QImage>

#include "gui/raster.h"

namespace gui::detail {

struct PlatformRaster {
  QImage image;  // Format_RGB32 (opaque) or Format_ARGB32_Premultiplied
};

}  // namespace gui::detail
