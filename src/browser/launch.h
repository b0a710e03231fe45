// Finding a Chromium-family browser and starting it headless with the DevTools protocol
// on a pipe pair (its descriptors 3 and 4), in its own process group: the client and its
// reader thread, then the handshake that attaches one blank page and starts its
// screencast.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "browser/devtools.h"
#include "core/result.h"
#include "gui/channel.h"

namespace browser {

// The program names tried on the search path, in order.
extern const std::vector<std::string> kChromiumNames;

// ORVANE_CHROME when set (it alone, an empty value included), else the first of the
// names on the widened search path, else a Chromium that Playwright installed; none when
// nothing is found.
std::optional<std::filesystem::path> find_chromium();

// The newest Chromium build in Playwright's cache, ~/.cache/ms-playwright.
std::optional<std::filesystem::path> find_playwright_chromium();

// The command line after the program: headless, the pipe pair, the profile folder, the
// switches that keep the browser from reaching anything its page did not ask for, and a
// blank first page.
std::vector<std::string> chromium_args(const std::filesystem::path& profile);

// A running browser with its attached page, and the events of its reader.
struct Launched {
  std::unique_ptr<Browser> browser;
  gui::Receiver<BrowserEvent> events;
};

// Starts `executable` with `profile` and attaches a blank page; blocking. A failure is a
// sentence with its causes joined by ": ".
Result<Launched> launch(const std::filesystem::path& executable,
                        const std::filesystem::path& profile);

// The handshake on an already connected client (also what a scripted peer answers).
Result<void> attach_page(DevToolsClient& client);

// The page script installed for every new document: window.open and target links stay
// in the one page.
extern const char* const kNewDocumentScript;

}  // namespace browser
