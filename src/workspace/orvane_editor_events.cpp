// The workspace's answers to the events of its editors.
#include "workspace/orvane_editor_events.h"

#include "editor/event.h"
#include "editor/facts.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/orvane_file_edits.h"
#include "workspace/orvane_refresh.h"
#include "workspace/palette/root.h"
#include "workspace/servers/root.h"

namespace workspace {

namespace {

// Joins several lambdas into one visitor by inheriting from each. The using declaration brings all
// their call operators into one overload set; without it the call would be ambiguous between the
// bases.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets the base types be deduced from the lambdas in the braces, as their types have no names to
// write out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// `window` may be null: the cases that need one then do nothing, while the git refresh, the server
// restart, the formatter offer and the stored list of places go ahead.
void on_editor_event(Orvane& ws, const Tab& editor, const editor::EditorEvent& event,
                     gui::Window* window, gui::Context<Orvane>& cx) {
  using E = editor::EditorEvent;
  // There is no catch-all lambda, so an event kind that none of these accepts stops the build
  // instead of being passed over.
  std::visit(Overloaded{
                 [&](const E::Saved&) {
                   // The file holds what was saved: a copy the user was told of goes.
                   if (const auto& path = editor::path_of(editor.read(cx.app()))) {
                     // An editor without a path has no copy to look up, yet the git refresh below
                     // still runs for it.
                     ws.kept_copies.saved(*path);
                     cx.notify();
                   }
                   refresh_git_for_editor(ws, editor, cx);
                 },
                 [&](const E::PathChanged&) {
                   if (window) servers::ensure_language_server(ws, editor, *window, cx);
                 },
                 [&](const E::ServerNeeded&) { servers::restart_language_server(ws, editor, cx); },
                 [&](const E::OfferFormatterInstall& offer) {
                   servers::offer_formatter_install(ws, offer.offer, editor, cx);
                 },
                 [&](const E::ApplyFileEdits& edits) {
                   // The editor goes along as the origin, which carries the failure notice when no
                   // editor is active.
                   if (window) apply_file_edits(ws, edits.files, *window, cx, editor);
                 },
                 [&](const E::OpenLocation& open) {
                   if (window) open_location(ws, open.location, *window, cx);
                 },
                 [&](const E::Tell& tell) {
                   if (window)
                     (void)window->prompt(gui::PromptRequest{
                         gui::PromptLevel::Warning, tell.sentence, std::nullopt, {"OK"}});
                 },
                 // Lists of places are kept for the palette.
                 [&](const E::ShowLocations& list) {
                   // Stored before the window is tested, so the list is there for the palette even
                   // when it can't be shown now.
                   ws.location_list = LocationList{list.title, list.locations};
                   if (window)
                     palette::set_palette_items(ws, list.title, list.locations, *window, cx);
                   cx.notify();
                 },
             },
             event.value);
}

}  // namespace workspace
