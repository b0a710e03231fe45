// The workspace's answers to the events of its editors.
#include "workspace/orvane.h"

#include "editor/event.h"
#include "editor/facts.h"
#include "workspace/orvane_refresh.h"

namespace workspace {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

void Orvane::on_editor_event(const Tab& editor, const editor::EditorEvent& event,
                             gui::Window* window, gui::Context<Orvane>& cx) {
  using E = editor::EditorEvent;
  std::visit(Overloaded{
                 [&](const E::Saved&) {
                   // The file holds what was saved: a copy the user was told of goes.
                   if (const auto& path = editor::path_of(editor.read(cx.app()))) {
                     kept_copies.saved(*path);
                     cx.notify();
                   }
                   refresh_git_for_editor(*this, editor, cx);
                 },
                 [&](const E::PathChanged&) {
                   if (window) ensure_language_server(editor, *window, cx);
                 },
                 [&](const E::ServerNeeded&) { restart_language_server(editor, cx); },
                 [&](const E::OfferFormatterInstall& offer) {
                   offer_formatter_install(offer.offer, editor, cx);
                 },
                 [&](const E::ApplyFileEdits& edits) {
                   if (window) apply_file_edits(edits.files, *window, cx, editor);
                 },
                 [&](const E::OpenLocation& open) {
                   if (window) open_location(open.location, *window, cx);
                 },
                 [&](const E::Tell& tell) {
                   if (window)
                     (void)window->prompt(gui::PromptRequest{
                         gui::PromptLevel::Warning, tell.sentence, std::nullopt, {"OK"}});
                 },
                 // Lists of places are kept for the palette.
                 [&](const E::ShowLocations& list) {
                   location_list = LocationList{list.title, list.locations};
                   if (window) set_palette_items(list.title, list.locations, *window, cx);
                   cx.notify();
                 },
             },
             event.value);
}

}  // namespace workspace
