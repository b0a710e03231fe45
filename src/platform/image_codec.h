// Images prepared for a model request: decoded to check them, sent as they are when they
// are small PNG, JPEG, GIF or WebP files, else scaled to at most 2048 pixels a side and
// encoded again (JPEG at quality 75 without transparency, PNG with it).
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace platform::image {

// The bytes to send and their media type ("image/png").
struct EncodedImage {
  std::string bytes;
  std::string media_type;
};

inline constexpr int kLargestSide = 2048;
inline constexpr size_t kKeepAsIsLimit = 4194304;

// The media type ("image/png") of bytes whose signature is PNG, JPEG, GIF or WebP; empty
// otherwise.
std::string signature_media_type(std::string_view bytes);

// `name` only words the messages: "“name” couldn't be read as an image." and
// "Couldn't prepare “name”: …".
Result<EncodedImage> prepare_for_model(const std::string& bytes, std::string_view name);

// Standard base64 with padding, no line breaks.
std::string base64(std::string_view bytes);

}  // namespace platform::image
