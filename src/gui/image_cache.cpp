#include "gui/image_cache.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/lru_cache.h"
#include "gui/window.h"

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

// One decoded source: its picture (null: it cannot be decoded) and what was decoded.
struct ImageEntry {
  std::shared_ptr<const ImageData> image;
  FileTime modified;                       // files
  std::weak_ptr<const std::string> bytes;  // encoded bytes in memory
};

struct SvgEntry {
  std::shared_ptr<const std::string> bytes;
  FileTime modified;
};

// A decode under way and the windows waiting for it.
struct PendingDecode {
  FileTime modified;
  std::unordered_set<WindowId> windows;
};

// Bytes an entry that holds nothing is counted as, so that failures stay bounded too.
constexpr size_t kEntryOverhead = 64;

std::string image_key(const ImageSource& source) {
  if (!source.file.empty()) return "file:" + source.file;
  return "bytes:" + std::to_string(reinterpret_cast<uintptr_t>(source.bytes.get()));
}

}  // namespace

struct ImageCache::State {
  State(size_t image_budget, size_t svg_budget) : images(image_budget), svgs(svg_budget) {}
  LruCache<ImageEntry> images;
  LruCache<SvgEntry> svgs;
  std::unordered_map<std::string, PendingDecode> pending;

  void finish(const std::string& key, ImageEntry entry, App& app) {
    size_t bytes = kEntryOverhead + (entry.image ? entry.image->rgba.size() : 0);
    images.put(key, std::move(entry), bytes);
    auto it = pending.find(key);
    if (it == pending.end()) return;
    for (WindowId id : it->second.windows) {
      if (auto* w = app.window(id)) w->refresh();
    }
    pending.erase(it);
  }
};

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
      state->finish(key, ImageEntry{std::move(decoded), modified, source.bytes}, app);
    });
    std::move(task).detach();
  }
  // A file that changed keeps its old picture until the new one is ready.
  return entry && is_file ? entry->image : nullptr;
}

bool ImageCache::cannot_decode(const ImageSource& source) {
  if (source.pixels || (source.file.empty() && !source.bytes)) return false;
  const ImageEntry* entry = state_->images.get(image_key(source));
  if (!entry || entry->image) return false;
  if (!source.file.empty()) return entry->modified == modified_at(source.file);
  return entry->bytes.lock().get() == source.bytes.get();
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
    } else if (std::ifstream in(file, std::ios::binary); in) {
      bytes = std::string(std::istreambuf_iterator<char>(in), {});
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

void ImageCache::set_budgets(size_t image_bytes, size_t svg_bytes) {
  state_->images.set_budget(image_bytes);
  state_->svgs.set_budget(svg_bytes);
}

}  // namespace gui
