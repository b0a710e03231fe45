// The records of the whole window that its root view keeps by value: the panels' open
// and close instants, the image the image panel shows and the places a search listed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/executor.h"
#include "gui/scene.h"
#include "lsp/navigation.h"

namespace workspace {

// Start instants of the panels' open and close animations.
struct PanelTransitions {
  std::optional<gui::Instant> workspace;
  std::optional<gui::Instant> assistant;
  std::optional<gui::Instant> image;
  struct Terminal {
    gui::Instant start;
    float from = 0;
    float to = 0;
  };
  std::optional<Terminal> terminal;
};

// The image the image panel shows: a file, or pixels the assistant decoded (then
// `path` is empty).
struct ImageViewState {
  uint64_t generation = 0;
  std::filesystem::path path;
  std::shared_ptr<const gui::ImageData> pixels;
  std::string name;
  std::optional<uint64_t> file_size;
  std::optional<std::pair<uint32_t, uint32_t>> pixel_size;
};

// Places in files under a title ("3 references to count"), in the server's order.
struct LocationList {
  std::string title;
  std::vector<lsp::Location> locations;
};

}  // namespace workspace
