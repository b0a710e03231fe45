#include "gui/image_cache.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/lru_cache.h"
#include "gui/window.h"
#include "platform/fs.h"

namespace gui {

namespace {

using FileTime = std::optional<std::filesystem::file_time_type>;

// The modification time of a file; none when it cannot be read.
FileTime modified_at(const std::string& file) {
  std::error_code ec;
  auto t = std::filesystem::last_write_time(file, ec);
  if (ec) return std::nullopt;
  return t;
}

// One decoded source: its picture (null: it cannot be decoded), its copy at the size it
// was last drawn at when that is smaller, and what was decoded.
struct ImageEntry {
  std::shared_ptr<const ImageData> image;
  FileTime modified;                       // files
  std::weak_ptr<const std::string> bytes;  // encoded bytes in memory
  std::shared_ptr<const ImageData> scaled;
};

// How an element means to draw a picture: its box in window pixels, the device pixels
// per window pixel and the fit.
struct DrawBox {
  Size box;
  float scale = 1;
  ObjectFit fit = ObjectFit::Contain;
};

PixelSize size_of(const ImageData& image) {
  return {image.width, image.height};
}

// The device pixels `image` covers when drawn into `b`.
PixelSize drawn_size(const ImageData& image, const DrawBox& b) {
  const Size s = fit_image({static_cast<float>(image.width), static_cast<float>(image.height)},
                           Bounds{{0, 0}, b.box}, b.fit)
                     .size;
  return {static_cast<int>(std::lround(s.width * b.scale)),
          static_cast<int>(std::lround(s.height * b.scale))};
}

// Only a real reduction is worth a copy: a picture drawn larger is painted as it is.
bool worth_downscaling(const ImageData& image, PixelSize drawn) {
  return drawn.width > 0 && drawn.height > 0 && drawn.width < image.width &&
         drawn.height < image.height;
}

// An icon's drawing is a few kilobytes; a file this large is no icon.
constexpr size_t kMaxSvgFileBytes = size_t{8} << 20;

struct SvgEntry {
  std::shared_ptr<const std::string> bytes;
  FileTime modified;
};

// A decode under way, the windows waiting for it and the last box it was drawn for.
struct PendingDecode {
  FileTime modified;
  std::unordered_set<WindowId> windows;
  std::optional<DrawBox> box;
};

// A downscale of one entry: the size wanted last, whether a job runs, who waits for it.
// One job runs at a time per picture; a size asked for meanwhile is built after it.
struct PendingDownscale {
  PixelSize wanted;
  bool running = false;
  std::unordered_set<WindowId> windows;
};

// Bytes an entry that holds nothing is counted as, so that failures stay bounded too.
constexpr size_t kEntryOverhead = 64;

std::string image_key(const ImageSource& source) {
  if (!source.file.empty()) return "file:" + source.file;
  return "bytes:" + std::to_string(reinterpret_cast<uintptr_t>(source.bytes.get()));
}

size_t entry_bytes(const ImageEntry& entry) {
  return kEntryOverhead + (entry.image ? entry.image->rgba.size() : 0) +
         (entry.scaled ? entry.scaled->rgba.size() : 0);
}

void refresh(const std::unordered_set<WindowId>& windows, App& app) {
  for (WindowId id : windows) {
    if (auto* w = app.window(id)) w->refresh();
  }
}

}  // namespace

struct ImageCache::State {
  State(size_t image_budget, size_t svg_budget) : images(image_budget), svgs(svg_budget) {}
  LruCache<ImageEntry> images;
  LruCache<SvgEntry> svgs;
  std::unordered_map<std::string, PendingDecode> pending;
  std::unordered_map<std::string, PendingDownscale> downscales;

  void finish(const std::string& key, ImageEntry entry, App& app) {
    const size_t bytes = entry_bytes(entry);
    images.put(key, std::move(entry), bytes);
    auto it = pending.find(key);
    if (it == pending.end()) return;
    refresh(it->second.windows, app);
    pending.erase(it);
  }

  std::optional<DrawBox> box_of_decode(const std::string& key) const {
    auto it = pending.find(key);
    return it == pending.end() ? std::nullopt : it->second.box;
  }
};

namespace {

// Builds the copy of `image` that `key`'s downscale wants, then the next one wanted
// meanwhile, and redraws the waiting windows once the copy matches the last wish.
void run_downscale(std::shared_ptr<ImageCache::State> state, std::string key,
                   std::shared_ptr<const ImageData> image, App& app) {
  auto it = state->downscales.find(key);
  if (it == state->downscales.end()) return;
  it->second.running = true;
  const PixelSize size = it->second.wanted;
  auto task = app.spawn([state, key, image, size](App& app) -> Task<> {
    auto scaled = co_await app.background(
        [image, size] { return scale_image(*image, size.width, size.height); });
    ImageEntry* entry = state->images.get(key);
    const bool current = entry && entry->image == image;
    if (current && scaled) {
      ImageEntry updated = *entry;
      updated.scaled = std::move(scaled);
      const size_t bytes = entry_bytes(updated);
      state->images.put(key, std::move(updated), bytes);
    }
    auto it = state->downscales.find(key);
    if (it == state->downscales.end()) co_return;
    it->second.running = false;
    if (current && it->second.wanted != size) {
      run_downscale(state, key, image, app);
      co_return;
    }
    refresh(it->second.windows, app);
    state->downscales.erase(it);
  });
  std::move(task).detach();
}

}  // namespace

ImageCache::ImageCache(size_t image_budget, size_t svg_budget)
    : state_(std::make_shared<State>(image_budget, svg_budget)) {}

ImageCache::~ImageCache() = default;

ImageCache& App::image_cache() {
  if (!image_cache_) image_cache_ = std::make_unique<ImageCache>();
  return *image_cache_;
}

std::shared_ptr<const ImageData> ImageCache::image(const ImageSource& source, Window& window,
                                                   App& app) {
  if (source.pixels) return source.pixels;
  if (source.file.empty() && !source.bytes) return nullptr;
  std::string key = image_key(source);
  bool is_file = !source.file.empty();
  FileTime modified = is_file ? modified_at(source.file) : std::nullopt;
  ImageEntry* entry = state_->images.get(key);
  bool fresh = entry && (is_file ? entry->modified == modified
                                 : entry->bytes.lock().get() == source.bytes.get());
  if (fresh) return entry->image;

  auto [it, started] = state_->pending.try_emplace(key);
  it->second.windows.insert(window.id());
  if (started) {
    it->second.modified = modified;
    auto task = app.spawn([state = state_, key, source, modified](App& app) -> Task<> {
      auto decoded = co_await app.background([source] { return decode_image(source); });
      // The first frame with the picture should not scale it: build its copy first.
      std::shared_ptr<const ImageData> scaled;
      if (const auto box = state->box_of_decode(key); box && decoded) {
        if (const PixelSize drawn = drawn_size(*decoded, *box);
            worth_downscaling(*decoded, drawn)) {
          scaled = co_await app.background(
              [decoded, drawn] { return scale_image(*decoded, drawn.width, drawn.height); });
        }
      }
      state->finish(key, ImageEntry{std::move(decoded), modified, source.bytes, std::move(scaled)},
                    app);
    });
    std::move(task).detach();
  }
  // A file that changed keeps its old picture until the new one is ready.
  return entry && is_file ? entry->image : nullptr;
}

FittedImage ImageCache::fitted(const ImageSource& source, Size box, float scale, ObjectFit fit,
                               Window& window, App& app) {
  if (source.pixels) return {source.pixels, true};
  if (source.file.empty() && !source.bytes) return {nullptr, true};
  const std::string key = image_key(source);
  const DrawBox wanted{box, scale, fit};
  auto decoding = state_->pending.find(key);
  if (decoding != state_->pending.end()) decoding->second.box = wanted;
  const ImageEntry* entry = state_->images.get(key);
  if (!entry || !entry->image) return {nullptr, true};
  const PixelSize drawn = drawn_size(*entry->image, wanted);
  if (!worth_downscaling(*entry->image, drawn)) return {entry->image, true};
  if (entry->scaled && size_of(*entry->scaled) == drawn) return {entry->scaled, true};
  FittedImage meanwhile{entry->scaled ? entry->scaled : entry->image, false};
  // A file decoding again builds its copy with the new picture.
  if (decoding != state_->pending.end()) return meanwhile;
  auto it = state_->downscales.try_emplace(key).first;
  it->second.wanted = drawn;
  it->second.windows.insert(window.id());
  if (!it->second.running) run_downscale(state_, key, entry->image, app);
  return meanwhile;
}

ImageCache::SvgDocument ImageCache::svg(const std::string& asset_path, const std::string& file,
                                        App& app) {
  bool is_file = !file.empty();
  std::string key = is_file ? "file:" + file : "asset:" + asset_path;
  FileTime modified = is_file ? modified_at(file) : std::nullopt;
  SvgEntry* entry = state_->svgs.get(key);
  if (!entry || entry->modified != modified) {
    std::optional<std::string> bytes;
    if (!is_file) {
      bytes = app.load_asset(asset_path);
    } else if (Result<std::string> read = platform::read_file(file, kMaxSvgFileBytes); read) {
      // A regular file only, within its cap: this runs on the UI thread as it draws, and
      // an icon theme's file that is a FIFO or a link to a device would hold it.
      bytes = std::move(read).value();
    }
    SvgEntry fresh{bytes ? std::make_shared<const std::string>(std::move(*bytes)) : nullptr,
                   modified};
    size_t size = kEntryOverhead + (fresh.bytes ? fresh.bytes->size() : 0);
    entry = &state_->svgs.put(key, std::move(fresh), size);
  }
  // The painter rasterises by key: a file's key changes with the file.
  if (modified) key += "@" + std::to_string(modified->time_since_epoch().count());
  return {std::move(key), entry->bytes};
}

size_t ImageCache::image_bytes() const {
  return state_->images.bytes();
}

size_t ImageCache::image_count() const {
  return state_->images.size();
}

size_t ImageCache::svg_bytes() const {
  return state_->svgs.bytes();
}

size_t ImageCache::decodes_in_flight() const {
  return state_->pending.size();
}

size_t ImageCache::downscales_in_flight() const {
  size_t n = 0;
  for (const auto& [key, d] : state_->downscales) n += d.running ? 1 : 0;
  return n;
}

void ImageCache::set_budgets(size_t image_bytes, size_t svg_bytes) {
  state_->images.set_budget(image_bytes);
  state_->svgs.set_budget(svg_bytes);
}

}  // namespace gui
