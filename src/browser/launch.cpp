/*
 * Locates a Chromium-family program and brings it up headless with one blank page under DevTools
 * control. `launch` spawns the process, hands the pipe's write end and the process to a shared
 * client, starts the reader thread on the other end, and only then runs `attach_page`. That order
 * matters because the handshake blocks on replies that arrive through the reader. Inside the
 * handshake the page's session must be stored before any page-level message goes out. The finders
 * stand apart: `launch` takes whatever program path it is given.
 */
#include "browser/launch.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/dirs.h"
#include "platform/tool_lookup.h"

namespace browser {

// Name order outranks folder order: `find_chromium` searches the whole path for one name before
// trying the next, so a "chromium" in the last folder wins over a "brave" in the first.
const std::vector<std::string> kChromiumNames = {
    "chromium", "chromium-browser", "google-chrome-stable",  "google-chrome",
    "brave",    "brave-browser",    "microsoft-edge-stable", "microsoft-edge",
};

// Where each Playwright Chromium build keeps its program, for every platform it ships.
const char* const kPlaywrightExecutables[] = {
    "chrome-linux64/chrome",
    "chrome-linux/chrome",
    "chrome-mac-arm64/Chromium.app/Contents/MacOS/Chromium",
    "chrome-mac/Chromium.app/Contents/MacOS/Chromium",
    "chrome-win64/chrome.exe",
    "chrome-win/chrome.exe",
};

// The click listener runs in the capture phase (the final `true`), so it retargets a link before
// handlers on the link itself run. `closest` covers clicks on an element nested in the link.
// `window.open` returns the current window, so a script that uses the result still gets a window.
const char* const kNewDocumentScript =
    "window.open = function (url) { if (url) { location.href = new URL(url, location.href).href; "
    "} return window; }; document.addEventListener('click', function (event) { const t = "
    "event.target; const link = t && t.closest ? t.closest('a[target]') : null; if (link && "
    "link.target !== '_self') link.target = '_self'; }, true);";

std::optional<std::filesystem::path> find_chromium() {
  if (const char* chosen = std::getenv("ORVANE_CHROME")) {
    std::error_code ec;
    if (*chosen && std::filesystem::is_regular_file(chosen, ec))
      return std::filesystem::path(chosen);
    return std::nullopt;
  }
  const std::string path = platform::extended_path_env();
  for (const std::string& name : kChromiumNames)
    if (auto found = platform::find_on_path(name, path)) return found;
  return find_playwright_chromium();
}

std::optional<std::filesystem::path> find_playwright_chromium() {
  namespace fs = std::filesystem;
  auto home = platform::home_dir();
  if (!home) return std::nullopt;
  std::error_code ec;
  std::vector<fs::path> builds;
  // A missing cache folder sets `ec` and the loop never runs, which ends in no result. An error
  // partway through keeps the builds collected so far.
  for (fs::directory_iterator it(*home / ".cache" / "ms-playwright", ec), end; !ec && it != end;
       it.increment(ec)) {
    // The hyphen is part of the test: a folder such as "chromium_headless_shell-1100" does not
    // match.
    if (it->path().filename().native().starts_with("chromium-")) builds.push_back(it->path());
  }
  // The newest build sorts last.
  std::sort(builds.begin(), builds.end());
  // Going from the back, a build holding none of the known programs is passed over for the one
  // before it.
  for (auto build = builds.rbegin(); build != builds.rend(); ++build) {
    for (const char* executable : kPlaywrightExecutables) {
      fs::path candidate = *build / executable;
      if (fs::is_regular_file(candidate, ec)) return candidate;
    }
  }
  return std::nullopt;
}

std::vector<std::string> chromium_args(const std::filesystem::path& profile) {
  // The page is the user's, the browser a tool: it reaches only what the page asks for.
  // Off: background fetches, component and safe-browsing list updates, metrics and crash
  // reports, sync, default apps and the first-run pages, network time, translation and
  // optimisation hints, domain-reliability and link-audit pings. Sign-in checks and the
  // components asked for on demand would still go out, so they point at a port that
  // nothing listens on.
  return {"--headless=new", "--remote-debugging-pipe", "--user-data-dir=" + profile.string(),
          "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
          "--disable-component-update", "--disable-component-extensions-with-background-pages",
          "--disable-extensions", "--disable-default-apps", "--disable-sync",
          "--disable-domain-reliability", "--disable-client-side-phishing-detection",
          "--safebrowsing-disable-auto-update", "--disable-breakpad", "--metrics-recording-only",
          "--no-pings",
          "--disable-features=Translate,MediaRouter,NetworkTimeServiceQuerying,OptimizationHints,"
          "OptimizationGuideModelDownloading,OptimizationHintsFetching,"
          "OptimizationTargetPrediction",
          "--gaia-url=http://127.0.0.1:0", "--component-updater=url-source=http://127.0.0.1:0",
          "--password-store=basic", "--use-mock-keychain",
          // Without a page of its own the browser would open its start page, on the web.
          "about:blank"};
}

namespace {
// Chromium cannot sandbox itself under the superuser and refuses to start there.
void allow_root(std::vector<std::string>& argv) {
  if (platform::running_as_root()) argv.push_back("--no-sandbox");
}
}  // namespace

// Must run while the client's reader thread is delivering replies, and not on that thread, which
// would then wait for itself. The first failing call ends the handshake and its error goes to the
// caller; steps already done are not undone here.
Result<void> attach_page(DevToolsClient& client) {
  if (auto r = client.call("Target.setDiscoverTargets", Json{{"discover", true}}, false); !r)
    return r.error();
  auto target = client.call("Target.createTarget", Json{{"url", "about:blank"}}, false);
  if (!target) return target.error();
  // A reply's result may be null or lack the field, so the shape is checked before the string is
  // read; `get` on another JSON type would throw.
  auto target_id = target->is_object() ? target->find("targetId") : target->end();
  if (!target->is_object() || target_id == target->end() || !target_id->is_string())
    return err("Chromium didn't open a page");
  const std::string id = target_id->get<std::string>();
  Json attach = Json::object();
  attach["targetId"] = id;
  // With a flattened session the page's messages share the one pipe and are told apart by their
  // session id.
  attach["flatten"] = true;
  auto attached = client.call("Target.attachToTarget", std::move(attach), false);
  if (!attached) return attached.error();
  auto session_id = attached->is_object() ? attached->find("sessionId") : attached->end();
  if (!attached->is_object() || session_id == attached->end() || !session_id->is_string())
    return err("Chromium didn't attach to the page");
  // Has to come before the calls below: page-level messages are dropped while no session is set.
  client.set_session(PageSession{id, session_id->get<std::string>()});
  if (auto r = client.call("Page.enable", Json::object(), true); !r) return r.error();
  // Takes effect for documents created from now on, so it is installed before the page is sent
  // anywhere.
  if (auto r = client.call("Page.addScriptToEvaluateOnNewDocument",
                           Json{{"source", kNewDocumentScript}}, true);
      !r)
    return r.error();
  Json feature = Json::object();
  feature["name"] = "prefers-color-scheme";
  feature["value"] = "dark";
  // Sent without registering a handler, so nothing waits for the answer and a refusal does not
  // fail the start.
  client.send(client.take_id(), "Emulation.setEmulatedMedia",
              Json{{"features", Json::array({feature})}}, true);
  if (auto r = client.call("Page.startScreencast", screencast_params(), true); !r) return r.error();
  return {};
}

Result<Launched> launch(const std::filesystem::path& executable,
                        const std::filesystem::path& profile) {
  platform::SpawnOptions options;
  options.argv.push_back(executable.string());
  for (std::string& a : chromium_args(profile)) options.argv.push_back(std::move(a));
  allow_root(options.argv);
  options.discard_output = true;
  options.command_pipes = true;
  auto started = platform::spawn(options);
  if (!started) return err("Couldn't start Chromium: " + started.message());
  platform::Child child = std::move(started).value();
  // Both pipe ends are taken out before `child` is moved into the client; after the move it must
  // not be used.
  const int writer = child.take_command();
  const int reader = child.take_reply();
  auto client = std::make_shared<DevToolsClient>(writer, std::move(child));
  auto [tx, rx] = gui::channel<BrowserEvent>();
  // The handle exists before the steps that can still fail, so an early return below destroys it
  // and thereby closes the browser.
  auto browser = std::make_unique<Browser>(client);
  // The reader owns its descriptor only once the thread has started; on failure it still belongs
  // to this function and is closed here.
  if (!start_reader(client, std::move(tx), reader)) {
    ::close(reader);
    return err("Couldn't start Chromium: no thread for its pipe");
  }
  // Gives up the local reference; from here on the client is reached through the handle.
  client.reset();
  if (auto attached = attach_page(*browser->client()); !attached) return attached.error();
  return Launched{std::move(browser), std::move(rx)};
}

}  // namespace browser
