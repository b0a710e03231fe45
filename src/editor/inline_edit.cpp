// The inline AI edit: opening it on the selection or at the cursor, the request and the
// reader of its stream, the preview written into the buffer and taken back again,
// accept and cancel, the region following the user's edits, and the clicks into the
// text while an edit is open. The pure prompt and shaping steps are at the end.
#include "editor/inline_edit.h"

#include <algorithm>

#include "ai/client/stream.h"
#include "ai/config.h"
#include "ai/prompts/cleanup.h"
#include "core/split.h"
#include "editor/complete.h"
#include "editor/editing.h"
#include "editor/editor.h"
#include "editor/editor_context.h"
#include "editor/ghost.h"
#include "editor/history.h"
#include "editor/language.h"
#include "editor/motion.h"
#include "editor/tasks.h"
#include "text/diff.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "ui/shortcut_label.h"

namespace editor {

namespace {

using Cx = gui::Context<Editor>;
using ai::client::StreamEvent;
using Kind = InlineStatus::Kind;
using ui::text_input::TextInput;

// Tokens of preview snapshots; the UI thread alone hands them out.
std::uint64_t next_snapshot_token = 0;

// Feeds the stream to the editor in batches of whatever queued up meanwhile; a stream
// that ends without a last word is reported as closed.
gui::Task<> read_inline_reply(gui::Receiver<StreamEvent> events, std::uint64_t generation,
                              gui::WeakEntity<Editor> self, gui::App& app) {
  for (;;) {
    std::optional<StreamEvent> first = co_await events.recv();
    std::vector<StreamEvent> batch;
    if (first) {
      batch.push_back(std::move(*first));
      while (auto more = events.try_recv()) batch.push_back(std::move(*more));
    } else {
      batch.push_back(StreamEvent{StreamEvent::Error{std::string(editor::inline_edit::kClosed)}});
    }
    // Starts as true so that the reader ends when the update never runs its callback; only a live
    // editor that asks for more sets it to false.
    bool stop = true;
    self.update(app, [&](Editor& e, Cx& cx) {
      stop = apply_inline_reply(e, generation, std::move(batch), cx);
    });
    if (stop || !first) co_return;
  }
}

// Where `pos` lands after the text from `old_end` on moved to `new_end`.
BufferPos shift_after(BufferPos pos, BufferPos old_end, BufferPos new_end) {
  // `pos` must not lie before `old_end`, as the subtractions are unsigned. Only the rest of
  // `old_end`'s own line changes column: with `old_end` (5,4) and `new_end` (7,2), (5,10) becomes
  // (7,8), while (6,3) becomes (8,3).
  if (pos.line == old_end.line)
    return {new_end.line, new_end.column + (pos.column - old_end.column)};
  return {pos.line - old_end.line + new_end.line, pos.column};
}

void focus_text(Editor& e, gui::WindowId window, gui::App& app) {
  if (gui::Window* w = app.window(window)) e.focus_handle.focus(*w);
}

}  // namespace

// A blank prompt has a meaning in review, where submit_inline_prompt takes it as acceptance, so
// the input has to allow empty text.
gui::Entity<TextInput> new_inline_prompt_input(gui::App& app, bool has_selection) {
  return TextInput::create(app,
                           has_selection ? "Describe how to change the selection\xE2\x80\xA6"
                                         : "Describe what to add here\xE2\x80\xA6",
                           ui::text_input::TextInputOptions().multi_line(5).allow_empty());
}

void open_inline_edit(Editor& e, gui::Window& window, Cx& cx) {
  if (*e.inline_edit) {
    (*e.inline_edit)->detached = false;
    (*e.inline_edit)->prompt_input.read(cx.app()).focus_handle().focus(window);
    cx.notify();
    return;
  }
  InlineEdit edit;
  // The context is taken once, before any preview is written, and start_inline_edit sends this
  // same copy with every request. A refine request therefore still describes the file as it was at
  // opening.
  edit.context = editor_context(e, e.root);
  edit.region_start = selection_start(e);
  edit.region_end = selection_end(e);
  edit.had_selection = has_selection(e);
  if (edit.had_selection) edit.old_text = e.buffer.text_in_range(selection(e));
  edit.prompt_input = new_inline_prompt_input(cx.app(), edit.had_selection);
  edit.subscriptions.push_back(cx.subscribe<ui::text_input::CancelEvent>(
      edit.prompt_input,
      [](Editor& e, gui::Entity<TextInput>, const auto&, Cx& ecx) { cancel_inline_edit(e, ecx); }));
  edit.subscriptions.push_back(cx.subscribe<ui::text_input::SubmitEvent>(
      edit.prompt_input, [](Editor& e, gui::Entity<TextInput>, const auto&, Cx& ecx) {
        submit_inline_prompt(e, ecx);
      }));
  close_completions(e, cx);
  clear_suggestion(e, cx);
  close_hover(e, cx);
  edit.project_name = editor::inline_edit::project_name(e.root);
  edit.prompt_input.read(cx.app()).focus_handle().focus(window);
  edit.started_at = cx.now();
  // This is the baseline follow_inline_edit compares with. Whoever changes the buffer for the
  // inline edit must renew it, or the change counts as the user's.
  edit.synced_buffer = e.buffer;
  edit.window = window.id();
  *e.inline_edit = std::move(edit);
  cx.notify();
}

void submit_inline_prompt(Editor& e, Cx& cx) {
  if (!*e.inline_edit) return;
  // The instruction is trimmed, so a prompt of nothing but white space counts as blank in the
  // cases below.
  const std::string instruction(
      text::trim(std::string_view((*e.inline_edit)->prompt_input.read(cx.app()).text().str())));
  switch ((*e.inline_edit)->status.kind) {
    case Kind::Writing:
      return;
    case Kind::Review:
      if (instruction.empty()) {
        accept_inline_edit(e, cx);
      } else {
        start_inline_edit(e, instruction, cx);
      }
      return;
    case Kind::Prompting:
    case Kind::Failed:
      if (!instruction.empty()) start_inline_edit(e, instruction, cx);
      return;
  }
}

namespace {

bool indented_line(std::string_view l) {
  return !l.empty() && (l.front() == ' ' || l.front() == '\t');
}

}  // namespace

std::pair<std::size_t, std::size_t> problem_fix_lines(const Editor& editor, std::size_t start,
                                                      std::size_t end) {
  const std::size_t last = editor.buffer.line_count() - 1;
  // The range is forced into the buffer: `s` is at most the last line and `e` lies between `s` and
  // the last line, so a stale or reversed range still gives a valid one.
  const std::size_t s = std::min(start, last);
  const std::size_t e = std::clamp(end, s, last);
  const std::pair<std::size_t, std::size_t> fallback{s >= 3 ? s - 3 : 0, std::min(e + 3, last)};
  std::optional<std::size_t> item;
  for (std::size_t i = s + 1; i-- > 0;) {
    const std::string_view l = line_text(editor, i);
    if (text::is_blank(l) || indented_line(l) || line_starts_with_closer(editor, i)) continue;
    item = i;
    break;
  }
  if (!item) return fallback;
  std::size_t block_end = e;
  // Walks down to the item's end. Indented lines extend the block, an unindented closer such as a
  // final brace is taken in as its last line, and any other unindented line stops the walk. Blank
  // lines are passed over without extending the block, so those trailing the item stay out.
  for (std::size_t j = e + 1; j <= last; ++j) {
    const std::string_view l = line_text(editor, j);
    if (text::is_blank(l)) continue;
    if (indented_line(l)) {
      block_end = j;
      continue;
    }
    if (line_starts_with_closer(editor, j)) block_end = j;
    break;
  }
  if (*item == s && e == s) {
    // A one-line problem on the item's first line takes its block only when that line
    // opens one.
    const std::string_view l = text::trim_end(line_text(editor, s));
    const bool opens =
        !l.empty() && std::string_view(":([{").find(l.back()) != std::string_view::npos;
    if (!opens) block_end = s;
  }
  if (block_end + 1 < *item || block_end - *item > 119) return fallback;
  return {*item, block_end};
}

void fix_problem_with_ai(Editor& e, std::uint32_t start_line, std::uint32_t start_character,
                         std::uint32_t end_line, std::uint32_t end_character,
                         const std::string& instruction, gui::Window& window, Cx& cx) {
  // With an edit still open, open_inline_edit would only focus its prompt and leave the old target
  // in place, so that edit is ended first.
  if (*e.inline_edit) cancel_inline_edit(e, cx);
  const BufferPos from = position_from_utf16(e, start_line, start_character);
  const BufferPos to = position_from_utf16(e, end_line, end_character);
  const auto [first, last] = problem_fix_lines(e, from.line, std::max(from, to).line);
  // The target is handed over as the selection, which open_inline_edit reads, so anchor and cursor
  // have to be set before that call. The selection runs to the start of the line after `last` and
  // so includes its line break; on the buffer's final line it stops at the line's end.
  e.anchor = {first, 0};
  e.cursor = last + 1 < e.buffer.line_count() ? BufferPos{last + 1, 0} : line_end(e, last);
  e.caret_animation.start.reset();
  e.scroll_to_cursor = true;
  e.center_cursor = true;  // a third down the text area
  e.cursor_visible = true;
  restart_blink(e, cx);
  cx.notify();
  open_inline_edit(e, window, cx);
  if (!*e.inline_edit) return;
  (*e.inline_edit)->prompt_input.update(cx.app(), [&](ui::text_input::TextInput& t, auto& tcx) {
    t.set_text(instruction, tcx);
  });
  start_inline_edit(e, instruction, cx);
}

void start_inline_edit(Editor& e, const std::string& instruction, Cx& cx) {
  if (!*e.inline_edit) return;
  InlineEdit& edit = **e.inline_edit;
  const ai::AiConfig config = ai::AiConfig::current(cx.app());
  // A missing model fails the edit but leaves it open with its prompt text, so the same
  // instruction can be submitted again from the Failed state.
  if (!config.is_ready()) {
    edit.status = {Kind::Failed, ui::shortcut_label(editor::inline_edit::kNoModel)};
    cx.notify();
    return;
  }
  std::optional<editor::inline_edit::RefinePair> refine;
  // Once a reply has finished, later instructions refine it: the model gets the original target
  // text and its own last reply, not the buffer's present content.
  if (edit.previous_reply)
    refine = editor::inline_edit::RefinePair{edit.old_text, *edit.previous_reply};
  ai::client::ChatRequest request;
  request.model = config.chat_model_id();
  request.messages =
      editor::inline_edit::build_prompt(edit.context, instruction, edit.project_name, refine);
  request.temperature = 0.2f;
  edit.status = {Kind::Writing, {}};
  edit.reply.clear();
  // Each request gets a new number, and apply_inline_reply drops batches carrying an older one, so
  // a late reply cannot write into the preview of its successor.
  const std::uint64_t generation = ++edit.generation;
  edit.started_at = cx.now();
  ai::client::ChatStream stream = ai::client::stream_chat(config, std::move(request));
  edit.cancel_flag = stream.cancel;
  edit.request_task =
      start_task(read_inline_reply(std::move(stream.events), generation, cx.weak_self(), cx.app()));
  cx.notify();
}

bool apply_inline_reply(Editor& e, std::uint64_t generation, std::vector<StreamEvent> events,
                        Cx& cx) {
  // The edit may have been ended, restarted or finished while the batch was on its way. Returning
  // true then ends the reader that belongs to the old request.
  if (!*e.inline_edit || (*e.inline_edit)->generation != generation ||
      !(*e.inline_edit)->status.is(Kind::Writing))
    return true;
  InlineEdit& edit = **e.inline_edit;
  bool finished = false;
  std::optional<std::string> error;
  for (StreamEvent& event : events) {
    if (auto* text = std::get_if<StreamEvent::Text>(&event.kind)) {
      edit.reply += text->text;
    } else if (std::holds_alternative<ai::client::StreamDone>(event.kind)) {
      finished = true;
    } else if (auto* failed = std::get_if<StreamEvent::Error>(&event.kind)) {
      finished = true;
      error = failed->message;
    }
  }
  // An error discards the partial reply: the old text returns to the buffer, and the edit stays
  // open as Failed with the message, ready for a retry.
  if (error) {
    revert_inline_preview(e, cx);
    (*e.inline_edit)->status = {Kind::Failed, *error};
    (*e.inline_edit)->cancel_flag.reset();
    cx.notify();
    return true;
  }
  // The whole reply so far is stripped again for each batch, since a fence can arrive split over
  // several events. The second argument says whether more text may still follow.
  const std::string stripped = ai::prompts::strip_code_fence(edit.reply, !finished);
  if (finished && text::is_blank(stripped)) {
    revert_inline_preview(e, cx);
    (*e.inline_edit)->status = {Kind::Failed, std::string(editor::inline_edit::kNoCode)};
    (*e.inline_edit)->cancel_flag.reset();
    cx.notify();
    return true;
  }
  // After a click into the text nothing is written until the reply is complete, so the user can
  // type elsewhere undisturbed. Returning false keeps the stream being read.
  if (!finished && edit.detached) {
    cx.notify();
    return false;
  }
  // The start line is read from the buffer, which may already hold an earlier preview. That does
  // no harm to the shaping, as it looks only at the part before `region_start.column`, which the
  // preview leaves alone.
  write_inline_preview(e,
                       editor::inline_edit::shape_reply(stripped, edit.had_selection, edit.old_text,
                                                        line_text(e, edit.region_start.line),
                                                        edit.region_start.column),
                       cx);
  if (!finished) return false;
  InlineEdit& done = **e.inline_edit;
  const text::LineDiff d =
      text::diff_lines(done.old_text, e.buffer.text_in_range({done.region_start, done.region_end}));
  done.changed_lines.clear();
  std::size_t line = done.region_start.line;
  for (const text::DiffLine& l : d.lines) {
    if (l.kind == text::DiffLine::Kind::Removed) continue;
    if (l.kind == text::DiffLine::Kind::Added) done.changed_lines.push_back(line);
    ++line;
  }
  done.lines_added = d.added;
  done.lines_removed = d.removed;
  done.previous_reply = stripped;
  done.status = {Kind::Review, {}};
  done.cancel_flag.reset();
  // An emptied prompt makes the next Enter accept the result; leaving the instruction in place
  // would send it again as a refinement.
  done.prompt_input.update(cx.app(), [](TextInput& input, auto& icx) { input.clear(icx); });
  // The preview write left the cursor at the region's end, so moving the anchor to its start
  // selects the result. A detached user keeps their own cursor and selection.
  if (!done.detached) e.anchor = done.region_start;
  cx.notify();
  return true;
}

void write_inline_preview(Editor& e, const std::string& text, Cx& cx) {
  InlineEdit& edit = **e.inline_edit;
  // Only the first write takes an undo snapshot. Later batches replace the region without a new
  // one, so a single undo step covers the whole streamed preview. The token lets
  // revert_inline_preview recognise that snapshot on top of the stack.
  if (!edit.preview_applied) {
    edit.undo_depth_before_preview = e.undo_stack.size();
    e.push_undo(EditKind::Command, cx);
    edit.snapshot_token = ++next_snapshot_token;
    e.undo_stack.back().token = edit.snapshot_token;
    edit.preview_applied = true;
  }
  const BufferPos old_end = edit.region_end;
  e.buffer.delete_range({edit.region_start, edit.region_end});
  edit.region_end = e.buffer.insert(edit.region_start, text);
  // Maps a cursor through the replacement: up to the region's start it stays, inside the old
  // region it goes to the new end, and from the old end on it moves along with the text behind it.
  auto follow = [&](BufferPos pos) {
    if (pos <= edit.region_start) return pos;
    if (pos < old_end) return edit.region_end;
    return shift_after(pos, old_end, edit.region_end);
  };
  if (edit.detached) {
    e.cursor = follow(e.cursor);
    e.anchor = follow(e.anchor);
  } else {
    e.cursor = e.anchor = edit.region_end;
  }
  // Has to come before after_edit, whose follow_inline_edit step would otherwise find the preview
  // as a user edit inside the region and end the inline edit.
  edit.synced_buffer = e.buffer;
  e.after_edit(edit.region_start.line, cx);
  // Recorded after after_edit, so that only later changes make the revision differ and keep the
  // revert from popping the snapshot.
  edit.preview_revision = e.revision;
}

void accept_inline_edit(Editor& e, Cx& cx) {
  if (!*e.inline_edit || !(*e.inline_edit)->status.is(Kind::Review)) return;
  // The model's text is already in the buffer, so accepting only ends the edit. The state is moved
  // out first because the region's end and the window are still needed after the reset.
  InlineEdit edit = std::move(**e.inline_edit);
  e.inline_edit->reset();
  edit.stop_request();
  e.cursor = e.anchor = e.buffer.clamp_position(edit.region_end);
  focus_text(e, edit.window, cx.app());
  cx.notify();
}

void cancel_inline_edit(Editor& e, Cx& cx) {
  if (!*e.inline_edit) return;
  (*e.inline_edit)->stop_request();
  // The revert needs the open edit for its region and old text, so the edit is moved out and reset
  // only afterwards. By then `region_end` again marks the end of the old text, which lets the
  // lines below restore the original selection.
  revert_inline_preview(e, cx);
  InlineEdit edit = std::move(**e.inline_edit);
  e.inline_edit->reset();
  if (edit.had_selection) {
    e.anchor = e.buffer.clamp_position(edit.region_start);
    e.cursor = e.buffer.clamp_position(edit.region_end);
  }
  focus_text(e, edit.window, cx.app());
  cx.notify();
}

void revert_inline_preview(Editor& e, Cx& cx) {
  if (!*e.inline_edit || !(*e.inline_edit)->preview_applied) return;
  InlineEdit& edit = **e.inline_edit;
  // With the flag cleared, the next preview write takes a fresh undo snapshot instead of relying
  // on one that may be popped here.
  edit.preview_applied = false;
  const BufferPos start = edit.region_start;
  // The preview's own snapshot is popped only while it is the last one and nothing was
  // typed since; otherwise the old text goes back as a plain edit and the typing stays.
  const bool untouched = !e.undo_stack.empty() &&
                         e.undo_stack.back().token == edit.snapshot_token &&
                         e.revision == edit.preview_revision;
  if (untouched) {
    BufferSnapshot snapshot = std::move(e.undo_stack.back());
    e.undo_stack.pop_back();
    // The baseline is copied from the snapshot before the snapshot is moved away, so the restored
    // text does not look like a user edit to follow_inline_edit.
    edit.synced_buffer = snapshot.buffer;
    restore_snapshot(e, std::move(snapshot), cx);
  } else {
    // Here the snapshot stays on the undo stack, and only the region is swapped back to the old
    // text. Cursor and anchor may have stood in text that is now gone, hence the clamping.
    e.buffer.delete_range({start, edit.region_end});
    e.buffer.insert(start, edit.old_text);
    e.cursor = e.buffer.clamp_position(e.cursor);
    e.anchor = e.buffer.clamp_position(e.anchor);
    edit.synced_buffer = e.buffer;
    e.after_edit(start.line, cx);
    e.longest_line_valid = false;
  }
  // The edit is looked up again instead of using the reference, since the calls above work on the
  // whole editor and could have ended it. The end is computed from the old text; for an insertion
  // that is the start itself.
  if (*e.inline_edit)
    (*e.inline_edit)->region_end = text::position_after(start, (*e.inline_edit)->old_text);
}

void follow_inline_edit(Editor& e) {
  if (!*e.inline_edit) return;
  InlineEdit& edit = **e.inline_edit;
  std::optional<text::ChangedRegion> change = e.buffer.changed_region(edit.synced_buffer);
  if (!change) return;
  edit.synced_buffer = e.buffer;
  const TextRange& was = change->earlier;
  const TextRange& now = change->current;
  if (was.end <= edit.region_start) {
    edit.region_start = shift_after(edit.region_start, was.end, now.end);
    edit.region_end = shift_after(edit.region_end, was.end, now.end);
    for (std::size_t& line : edit.changed_lines) line = line - was.end.line + now.end.line;
  } else if (was.start < edit.region_end) {
    // An edit inside the region: the preview no longer says what the model wrote, so the
    // edit ends here, the request stops and the text stays as the user left it.
    edit.stop_request();
    e.inline_edit->reset();
  }
}

BufferPos inline_edit_press(Editor& e, BufferPos pos, Cx& cx) {
  // Once detached, presses are ordinary cursor moves, and the request keeps running.
  if (!*e.inline_edit || (*e.inline_edit)->detached) return pos;
  switch ((*e.inline_edit)->status.kind) {
    case Kind::Prompting:
    case Kind::Failed:
      cancel_inline_edit(e, cx);
      return e.buffer.clamp_position(pos);
    case Kind::Review:
      accept_inline_edit(e, cx);
      return e.buffer.clamp_position(pos);
    case Kind::Writing:
      break;
  }
  InlineEdit& edit = **e.inline_edit;
  // Set before the preview is taken back, so that the batches still to come are gathered without
  // being written until the reply finishes.
  edit.detached = true;
  const BufferPos old_end = edit.region_end;
  revert_inline_preview(e, cx);
  focus_text(e, edit.window, cx.app());
  cx.notify();
  const BufferPos new_end = (*e.inline_edit) ? (*e.inline_edit)->region_end : old_end;
  if (pos < old_end) return e.buffer.clamp_position(std::min(pos, new_end));
  return e.buffer.clamp_position(shift_after(pos, old_end, new_end));
}

}  // namespace editor

namespace editor::inline_edit {

const std::string_view kSystemPrompt =
    "You are an expert pair programmer working inside a code editor. You edit code in place.\n"
    "Reply with ONLY the code that belongs at the target location: no explanations, no "
    "commentary, no markdown fences, no line numbers.\nMatch the file's language, indentation "
    "style, naming and idioms. Do not repeat code outside the target. Never include the "
    "<selection> or <cursor/> markers.";

std::vector<ai::client::Message> build_prompt(const ai::prompts::EditorContext& context,
                                              std::string_view instruction,
                                              std::string_view project_name,
                                              const std::optional<RefinePair>& refine) {
  std::string user = "File: " + context.path + " (" + context.language +
                     ") in project \xE2\x80\x9C" + std::string(project_name) + "\xE2\x80\x9D.\n";
  user += "\nThe file, with the target marked:\n<file>\n" + ai::prompts::file_excerpt(context) +
          "\n</file>\n";
  if (!context.problems.empty()) {
    user += "\nProblems the language server reports in this file:\n" +
            ai::prompts::diagnostics_list(context.problems, 12) + "\n";
  }
  // `old_text` is sent along because the marked file alone does not tell the model what its
  // previous attempt looked like next to the original.
  if (refine) {
    user += "\nThe original text of the target was:\n<original>\n" + refine->old_text +
            "\n</original>\nYour previous attempt was:\n<previous>\n" + refine->previous_reply +
            "\n</previous>\nThe user wants it changed: " + std::string(instruction) + "\n";
  } else {
    user += "\nInstruction: " + std::string(instruction) + "\n";
  }
  // The closing instruction has to match the marker in the excerpt: a replacement for a selection,
  // or an insertion at the cursor.
  if (context.selection) {
    user +=
        "\nReply with the complete replacement for the text between <selection> and "
        "</selection>. Keep the same indentation as the selection.";
  } else {
    user +=
        "\nReply with only the new code to insert at <cursor/> (it may span many lines). If the "
        "cursor is on a line that already has code and you are adding whole statements or "
        "definitions, start your reply with a newline.";
  }
  return {ai::client::Message::system(std::string(kSystemPrompt)),
          ai::client::Message::user(std::move(user))};
}

namespace {

std::string_view leading_blanks(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return line.substr(0, n);
}

// The selection's lost indentation put back on every non-blank line of the reply.
std::string reindent(std::string text, std::string_view old_text, std::string_view start_line,
                     std::size_t start_column) {
  // Indentation is restored only when nothing but blanks precedes the selection on its line. A
  // selection starting after code begins in mid-line, where extra blanks would be wrong.
  if (leading_blanks(start_line).size() < start_column) return text;
  std::string_view first_old = old_text.substr(0, old_text.find('\n'));
  if (first_old.ends_with('\r')) first_old.remove_suffix(1);
  if (first_old.empty() || !text::is_white_space(static_cast<unsigned char>(first_old[0])))
    return text;
  const std::vector<std::string_view> lines = core::split(text, "\n");
  // The first non-blank line of the reply decides: if it already starts with white space, the
  // model kept the indentation and the reply passes unchanged.
  for (std::string_view line : lines) {
    if (text::is_blank(line)) continue;
    if (text::is_white_space(static_cast<unsigned char>(line[0]))) return text;
    break;
  }
  std::size_t indent_len = 0;
  while (indent_len < first_old.size() &&
         text::is_white_space(static_cast<unsigned char>(first_old[indent_len])))
    ++indent_len;
  const std::string_view indent = first_old.substr(0, indent_len);
  std::string out;
  // With an indent of four spaces, "a\n\nb" becomes "    a\n\n    b". Every line gets the same
  // prefix, which keeps the reply's relative indentation, and blank lines come out empty.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    if (text::is_blank(lines[i])) continue;
    out += indent;
    out += lines[i];
  }
  return out;
}

}  // namespace

std::string shape_reply(std::string text, bool had_selection, std::string_view old_text,
                        std::string_view start_line, std::size_t start_column) {
  if (had_selection) {
    if (!text.empty()) {
      // Without this, a replaced whole-line selection would run into the following line, or a
      // selection ending in mid-line would gain an extra break.
      if (old_text.ends_with('\n') && !text.ends_with('\n'))
        text += '\n';
      else if (!old_text.ends_with('\n') && text.ends_with('\n'))
        text.pop_back();
    }
    return reindent(std::move(text), old_text, start_line, start_column);
  }
  const std::size_t column = std::min(start_column, start_line.size());
  // At column 0 or after code there is no indentation to subtract, so the reply is inserted as it
  // came.
  if (column == 0 || !text::is_blank(start_line.substr(0, column))) return text;
  std::size_t n = 0;
  while (n < text.size() && n < column && (text[n] == ' ' || text[n] == '\t')) ++n;
  // At most `column` blanks go, and only from the first line: at column 4, "    a;\n    b;"
  // becomes "a;\n    b;", which lines up once inserted.
  return text.substr(n);
}

std::size_t line_count(std::string_view text) {
  // Breaks are counted, plus one for an unfinished last line: "a\nb" gives 2, "a\n" gives 1, and
  // an empty text is raised to 1.
  std::size_t n = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  if (!text.empty() && !text.ends_with('\n')) ++n;
  return std::max<std::size_t>(n, 1);
}

std::string prompt_label(bool had_selection, std::string_view old_text, std::size_t start_line) {
  if (!had_selection) return "Insert at line " + std::to_string(start_line + 1);
  const std::size_t n = line_count(old_text);
  return std::to_string(n) + " line" + (n >= 2 ? "s" : "") + " selected";
}

bool worth_a_hint(std::string_view text) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size();) {
    const text::Decoded d = text::decode_at(text, i);
    // Stops at the second visible character, so a long selection is rarely read to its end.
    if (!text::is_white_space(d.code_point) && ++seen >= 2) return true;
    i += d.length;
  }
  return false;
}

std::string project_name(const std::filesystem::path& root) {
  std::filesystem::path folder = root;
  // A path with a trailing separator has an empty last component, so "/work/app/" is first cut to
  // "/work/app". A bare root has no relative part, stays as it is and gets the fallback name.
  if (folder.filename().empty() && folder.has_relative_path()) folder = folder.parent_path();
  if (folder.filename().empty()) return "project";
  return text::to_utf8_lossy(folder.filename().string());
}

}  // namespace editor::inline_edit
