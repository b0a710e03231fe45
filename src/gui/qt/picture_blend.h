// A fading layer's picture blended over its backdrop straight into the window's image, in
// one pass over the three, rather than the backdrop copied into the window and the picture
// blended over that copy: the pixels are those of Qt's own source-over blend at the
// painter's opacity, which each format is checked against at its first use.
#pragma once

#include <QImage>
#include <cstdint>

namespace gui::qt {

// The constant alpha Qt's raster engine blends an image with at `opacity` (0 to 256).
int blend_alpha(qreal opacity);

// `out[i]` = `picture[i]` (premultiplied) at `alpha` (blend_alpha) over `under[i]`, for
// `n` pixels, as QPainter::drawImage blends the picture over a target holding `under`.
// `out` may be `under`. With `stream`, `out` is written past the processor's cache where
// that can be done: for a target read next by another process (the display server) rather
// than by this one.
void blend_over(uint32_t* out, const uint32_t* under, const uint32_t* picture, int n, int alpha,
                bool stream = false);

// Whether blend_over gives the pixels Qt's drawImage gives over a target of `format`
// (checked once per format against Qt's own blend); false for a format it does not serve.
bool blends_like_qt(QImage::Format format);

}  // namespace gui::qt
