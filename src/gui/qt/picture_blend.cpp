#include "gui/qt/picture_blend.h"

#include <QPainter>
#include <algorithm>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVANE_BLEND_X86 1
#endif

namespace gui::qt {

namespace {

// x × a / 255 on each channel of a pixel, rounded as Qt's blending rounds.
uint32_t byte_mul(uint32_t x, uint32_t a) {
  uint32_t t = (x & 0xff00ff) * a;
  t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return x | t;
}

// Qt adds the two parts as whole words, so this does too.
uint32_t over(uint32_t picture, uint32_t under, uint32_t alpha) {
  const uint32_t s = byte_mul(picture, alpha);
  return s + byte_mul(under, 255 - (s >> 24));
}

void blend_plain(uint32_t* out, const uint32_t* under, const uint32_t* picture, int n,
                 uint32_t alpha, bool) {
  for (int i = 0; i < n; ++i) out[i] = over(picture[i], under[i], alpha);
}

using Kernel = void (*)(uint32_t*, const uint32_t*, const uint32_t*, int, uint32_t, bool);

#ifdef ORVANE_BLEND_X86

// The channels of a pixel a 16-bit lane each, times `a` / 255 as byte_mul rounds: the sum
// stays under 65,536, so no lane carries into the next.
inline __m128i mul_lanes(__m128i x, __m128i a) {
  __m128i t = _mm_mullo_epi16(x, a);
  t = _mm_add_epi16(t, _mm_srli_epi16(t, 8));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_set1_epi16(0x80)), 8);
}

// Two pixels' channels times their own alpha's complement.
inline __m128i mul_by_clear(__m128i under, __m128i s) {
  const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
  return mul_lanes(under, _mm_sub_epi16(_mm_set1_epi16(255), alpha));
}

void blend_sse2(uint32_t* out, const uint32_t* under, const uint32_t* picture, int n,
                uint32_t alpha, bool) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_set1_epi16(short(alpha));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(picture + i));
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + i));
    const __m128i lo = mul_lanes(_mm_unpacklo_epi8(p, zero), a);
    const __m128i hi = mul_lanes(_mm_unpackhi_epi8(p, zero), a);
    const __m128i d_lo = mul_by_clear(_mm_unpacklo_epi8(u, zero), lo);
    const __m128i d_hi = mul_by_clear(_mm_unpackhi_epi8(u, zero), hi);
    const __m128i sum = _mm_add_epi32(_mm_packus_epi16(lo, hi), _mm_packus_epi16(d_lo, d_hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), sum);
  }
  blend_plain(out + i, under + i, picture + i, n - i, alpha, false);
}

__attribute__((target("avx2"))) inline __m256i mul_lanes_avx2(__m256i x, __m256i a) {
  __m256i t = _mm256_mullo_epi16(x, a);
  t = _mm256_add_epi16(t, _mm256_srli_epi16(t, 8));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_set1_epi16(0x80)), 8);
}

__attribute__((target("avx2"))) inline __m256i mul_by_clear_avx2(__m256i under, __m256i s) {
  const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xff), 0xff);
  return mul_lanes_avx2(under, _mm256_sub_epi16(_mm256_set1_epi16(255), alpha));
}

// How far ahead of the blend its two sources are asked for: the rows of a picture and its
// backdrop are a few kilobytes apart, each too short for the processor's own prefetch to
// have warmed up before it ends, and most of them come from memory, left there since the
// last present 16 ms before.
constexpr int kAhead = 128;

// Eight pixels a step; unpacking and packing both work within each half of the register,
// so the pixels come back in their order. Written past the cache when `stream`, from the
// first pixel on a whole 32 bytes.
__attribute__((target("avx2"))) void blend_avx2(uint32_t* out, const uint32_t* under,
                                                const uint32_t* picture, int n, uint32_t alpha,
                                                bool stream) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i a = _mm256_set1_epi16(short(alpha));
  // Blending in place, eight clear pixels leave what is under them as it is.
  const bool in_place = out == under;
  int i = 0;
  if (stream)
    for (; i < n && (reinterpret_cast<uintptr_t>(out + i) & 31) != 0; ++i)
      out[i] = over(picture[i], under[i], alpha);
  for (; i + 8 <= n; i += 8) {
    // Not past the end: a short stretch's pixels after it are not blended.
    if (i + kAhead < n) {
      _mm_prefetch(reinterpret_cast<const char*>(picture + i + kAhead), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(under + i + kAhead), _MM_HINT_T0);
    }
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(picture + i));
    if (in_place && _mm256_testz_si256(p, p)) continue;
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + i));
    const __m256i lo = mul_lanes_avx2(_mm256_unpacklo_epi8(p, zero), a);
    const __m256i hi = mul_lanes_avx2(_mm256_unpackhi_epi8(p, zero), a);
    const __m256i d_lo = mul_by_clear_avx2(_mm256_unpacklo_epi8(u, zero), lo);
    const __m256i d_hi = mul_by_clear_avx2(_mm256_unpackhi_epi8(u, zero), hi);
    const __m256i sum =
        _mm256_add_epi32(_mm256_packus_epi16(lo, hi), _mm256_packus_epi16(d_lo, d_hi));
    if (stream)
      _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), sum);
    else
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), sum);
  }
  blend_sse2(out + i, under + i, picture + i, n - i, alpha, false);
  if (stream) _mm_sfence();
}

Kernel pick_kernel() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? blend_avx2 : blend_sse2;
}

#else

Kernel pick_kernel() {
  return blend_plain;
}

#endif

const Kernel g_kernel = pick_kernel();

// Pixels of a small picture and what lies under it, alike from run to run: every alpha,
// clear and opaque pixels among them, each premultiplied as a painter leaves it.
QImage sample(QImage::Format format, uint32_t seed, bool opaque) {
  QImage img(45, 4, format);
  uint32_t state = seed;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      uint32_t a = opaque || x % 7 == 0 ? 255 : x % 5 == 0 ? 0 : next() & 255;
      const auto channel = [&] { return a == 0 ? 0u : next() % (a + 1); };
      row[x] = (a << 24) | (channel() << 16) | (channel() << 8) | channel();
    }
  }
  return img;
}

bool check_against_qt(QImage::Format format) {
  const QImage picture = sample(QImage::Format_ARGB32_Premultiplied, 7, false);
  const QImage under = sample(format, 11, format == QImage::Format_RGB32);
  const QRect all = picture.rect();
  std::vector<qreal> opacities{0, 1.0 / 512, 0.25, 0.5, 0.7, 1 - 1.0 / 512, 1};
  for (int k = 1; k < 40; ++k) opacities.push_back(k * 0.02456);
  std::vector<uint32_t> row(size_t(all.width()));
  for (qreal opacity : opacities) {
    QImage by_qt = under.copy();
    {
      QPainter p(&by_qt);
      p.setRenderHint(QPainter::Antialiasing);
      p.setClipRect(all);
      p.setOpacity(opacity);
      p.drawImage(QPointF(0, 0), picture, all);
    }
    for (int y = 0; y < all.height(); ++y) {
      blend_over(row.data(), reinterpret_cast<const uint32_t*>(under.constScanLine(y)),
                 reinterpret_cast<const uint32_t*>(picture.constScanLine(y)), all.width(),
                 blend_alpha(opacity));
      if (!std::equal(row.begin(), row.end(),
                      reinterpret_cast<const uint32_t*>(by_qt.constScanLine(y))))
        return false;
    }
  }
  return true;
}

}  // namespace

// The engine keeps the painter's opacity as a fraction of 256, truncated, and blends an
// image with that times 255 / 256.
int blend_alpha(qreal opacity) {
  return int(std::clamp<qreal>(opacity, 0, 1) * 256);
}

void blend_over(uint32_t* out, const uint32_t* under, const uint32_t* picture, int n, int alpha,
                bool stream) {
  if (n <= 0) return;
  if (alpha <= 0) {
    if (out != under) std::copy(under, under + n, out);
    return;
  }
  g_kernel(out, under, picture, n, alpha >= 256 ? 255u : uint32_t(alpha * 255) >> 8, stream);
}

bool blends_like_qt(QImage::Format format) {
  static const bool rgb32 = check_against_qt(QImage::Format_RGB32);
  static const bool argb32 = check_against_qt(QImage::Format_ARGB32_Premultiplied);
  switch (format) {
    case QImage::Format_RGB32:
      return rgb32;
    case QImage::Format_ARGB32_Premultiplied:
      return argb32;
    default:
      return false;
  }
}

}  // namespace gui::qt
