/*
 * Carries out the page's actions by moving two pieces of state, the catalogue and the status line,
 * through their stages. A fetch or install sets its state to loading or running, does the blocking
 * work in the background, and comes back through a weak handle to store the result. Removal does
 * its work directly in the call. The list of installed extensions is held elsewhere and is
 * reloaded here after each install or removal.
 */
#include "workspace/extensions_page/model.h"

#include <utility>

#include "text/unicode.h"
#include "workspace/extensions_page/install.h"

namespace workspace::extensions_page {

namespace {

// The handle is taken by value so that it lives in the coroutine while it is suspended; the
// background work touches nothing of the model.
gui::Task<> fetch_task(gui::WeakEntity<ExtensionsModel> weak, gui::App& app) {
  auto fetched = co_await app.background([] { return fetch_catalog(); });
  weak.update(app, [&](ExtensionsModel& m, gui::Context<ExtensionsModel>& cx) {
    m.apply_catalog(std::move(fetched), cx);
  });
}

gui::Task<> install_task(ExtensionSource source, gui::WeakEntity<ExtensionsModel> weak,
                         gui::App& app) {
  auto installed =
      co_await app.background([source = std::move(source)] { return install(source); });
  weak.update(app, [&](ExtensionsModel& m, gui::Context<ExtensionsModel>& cx) {
    m.finish_install(std::move(installed), cx);
  });
}

}  // namespace

void ExtensionsModel::load_catalog(gui::Context<ExtensionsModel>& cx) {
  catalog.value = CatalogState::Loading{};
  // Storing the task ties the fetch to the model and drops the one before, so a late answer can't
  // overwrite a newer one.
  catalog_task = cx.spawn([](gui::WeakEntity<ExtensionsModel> weak, gui::App& app) {
    return fetch_task(std::move(weak), app);
  });
}

void ExtensionsModel::apply_catalog(Result<std::vector<CatalogEntry>> result,
                                    gui::Context<ExtensionsModel>& cx) {
  if (result)
    catalog.value = CatalogState::Loaded{std::move(*result)};
  else
    catalog.value = CatalogState::Failed{result.message()};
  cx.notify();
}

void ExtensionsModel::submit_extension_input(std::string_view text,
                                             gui::Context<ExtensionsModel>& cx) {
  auto source = ExtensionSource::parse(text);
  if (!source) {
    // Blank input is no mistake: it leaves the status line as it was.
    if (text::trim(text).empty()) return;
    install_status = {InstallStatus::Kind::Failed, std::string(kInputHelp)};
    cx.notify();
    return;
  }
  install_extension(std::move(*source), cx);
}

void ExtensionsModel::install_extension(ExtensionSource source, gui::Context<ExtensionsModel>& cx) {
  // An install begins by clearing a staging folder named after the process, so a second one at the
  // same time would delete the first one's files.
  if (install_status.kind == InstallStatus::Kind::Running) return;
  install_status = {InstallStatus::Kind::Running,
                    "Installing " + source.to_source_text() + "\u2026"};
  cx.notify();
  // Detached, as no member holds the task; the lambda is mutable so that it can move the source
  // on.
  cx.spawn([source = std::move(source)](gui::WeakEntity<ExtensionsModel> weak,
                                        gui::App& app) mutable {
      return install_task(std::move(source), std::move(weak), app);
    }).detach();
}

void ExtensionsModel::finish_install(Result<extensions::Manifest> result,
                                     gui::Context<ExtensionsModel>& cx) {
  // Reloaded before the result is looked at, so the list matches the disk after a failure as well.
  extensions::reload();
  if (!result) {
    install_status = {InstallStatus::Kind::Failed, result.message()};
  } else {
    cx.emit(ExtensionsEvent{ExtensionsEvent::InputCleared{}});
    install_status = {InstallStatus::Kind::Done, "Installed " + result->name + "."};
  }
  cx.notify();
}

void ExtensionsModel::remove_extension(
    const std::shared_ptr<const extensions::InstalledExtension>& extension,
    settings::SettingsWindow& window, gui::Context<ExtensionsModel>& cx) {
  if (install_status.kind == InstallStatus::Kind::Running || !extension) return;
  const auto theme = settings::current().icon_theme;
  // Worked out before the removal, while the setting still names the extension; the setting is
  // cleared only if the removal succeeds.
  const bool was_theme = theme && std::string_view(*theme) == extension->manifest.id;
  if (auto removed = uninstall(*extension); removed) {
    if (was_theme) settings::clear_icon_theme(window);
    install_status = {InstallStatus::Kind::Done, "Removed " + extension->manifest.name + "."};
  } else {
    install_status = {InstallStatus::Kind::Failed, removed.message()};
  }
  extensions::reload();
  cx.notify();
}

}  // namespace workspace::extensions_page
