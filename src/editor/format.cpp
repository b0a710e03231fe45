// Formatting a document on command and before a save: the choice between the language
// server and an external formatter, the request that runs while the user keeps typing,
// and the application of its result only when nothing changed meanwhile, keeping the
// cursor after the same code and the file's line endings.
#include <utility>

#include "editor/editor.h"
#include "editor/format.h"
#include "editor/save.h"
#include "lsp/text_edits.h"
#include "text/utf8.h"

namespace editor {

namespace {

using format::FormatOutcome;

// A save never waits longer than this for its formatting.
constexpr gui::Duration kSaveWait = std::chrono::seconds(4);

gui::Task<> await_external(gui::Task<FormatOutcome> job, gui::WeakEntity<Editor> weak,
                           gui::App& app, std::uint64_t generation, std::uint64_t revision,
                           std::string name) {
  FormatOutcome outcome = co_await job;
  weak.update(app, [&](Editor& e, gui::Context<Editor>& cx) {
    apply_formatted(e, generation, revision, std::move(outcome), name, cx);
  });
}

gui::Task<> await_server(gui::Task<Result<std::vector<lsp::TextEdit>>> reply,
                         gui::WeakEntity<Editor> weak, gui::App& app, std::uint64_t generation,
                         std::uint64_t revision, std::string name) {
  Result<std::vector<lsp::TextEdit>> edits = co_await reply;
  weak.update(app, [&](Editor& e, gui::Context<Editor>& cx) {
    FormatOutcome outcome =
        edits ? FormatOutcome{FormatOutcome::Formatted{text_with_edits(e, std::move(*edits))}}
              : FormatOutcome{FormatOutcome::Failed{edits.message()}};
    apply_formatted(e, generation, revision, std::move(outcome), name, cx);
  });
}

gui::Task<> save_limit(gui::WeakEntity<Editor> weak, gui::App& app, std::uint64_t generation) {
  co_await app.timer(kSaveWait);
  weak.update(app, [&](Editor& e, gui::Context<Editor>& cx) {
    if (!e.format_request || e.format_request->generation != generation) return;
    // The running formatter finishes unseen, bounded by its own limit.
    auto dropped = std::move(e.format_request);
    e.format_request.reset();
    show_notice(e, "Formatting took too long; saved as it was", true, cx);
    save_and_report(e, cx);
  });
}

// The document's server when it is ready and formats documents.
std::optional<gui::Entity<lsp::LanguageServer>> formatting_server(const Editor& e, gui::App& app) {
  if (!e.lsp_document) return std::nullopt;
  const lsp::LanguageServer& server = e.lsp_document->server.read(app);
  if (!server.status().is_ready() || !server.capabilities().formatting) return std::nullopt;
  return e.lsp_document->server;
}

// Moves an offset of the normalised new text to a position of the buffer.
BufferPos position_at(const Buffer& buffer, std::string_view text, size_t offset) {
  BufferPos pos = text::position_after({0, 0}, text.substr(0, offset));
  pos.line = std::min(pos.line, buffer.line_count() - 1);
  const std::string_view line = buffer.line(pos.line).value_or(std::string_view());
  pos.column = text::floor_char_boundary(line, std::min(pos.column, line.size()));
  return pos;
}

// Replaces the whole text by the formatted one as one undo step, the cursor and anchor
// after the same code and the view where it was.
void replace_keeping_place(Editor& e, const std::string& text, gui::Context<Editor>& cx) {
  const std::string old_text = text::normalize_newlines(e.buffer.text());
  const auto offset_of = [&](BufferPos pos) {
    return e.buffer.text_in_range({{0, 0}, pos}).size();
  };
  const size_t cursor_at = format::map_offset(old_text, offset_of(e.cursor), text);
  const size_t anchor_at = format::map_offset(old_text, offset_of(e.anchor), text);
  const float x = e.scroll_x, y = e.scroll_y;
  replace_all_text(e, text, cx);
  e.cursor = position_at(e.buffer, text, cursor_at);
  e.anchor = position_at(e.buffer, text, anchor_at);
  e.scroll_x = x;
  e.scroll_y = y;
  e.scroll_animation.reset();
  cx.notify();
}

}  // namespace

bool format_document(Editor& e, bool on_save, gui::Context<Editor>& cx) {
  if (e.format_request) {
    if (!on_save) return true;
    // The save wins: the pending result is dropped and the current text written.
    e.format_request.reset();
    return false;
  }
  if (!e.path) {
    if (!on_save) show_notice(e, "Save the file before formatting it", true, cx);
    return false;
  }
  const std::string_view lang = e.language ? e.language->name : std::string_view();
  auto server = formatting_server(e, cx.app());
  std::optional<format::FormatterCommand> command;
  if (!format::prefers_language_server(lang) || !server) {
    command = format::formatters_for(lang, *e.path, e.root);
    if (command) server.reset();
  }
  if (!command && !server) {
    if (on_save) return false;
    if (auto offer = format::formatter_install(lang)) {
      show_notice(e, std::string(offer->formatter) + " isn't installed", true, cx);
      cx.emit(EditorEvent{EditorEvent::OfferFormatterInstall{std::move(*offer)}});
    } else if (auto hint = format::install_hint(lang)) {
      show_notice(e, "No formatter for " + std::string(lang) + " \u2014 " + *hint, true, cx);
    } else {
      show_notice(e, "No formatter for " + std::string(lang), true, cx);
    }
    return false;
  }

  const std::uint64_t generation = ++e.format_generation;
  FormatRequest request;
  request.generation = generation;
  request.on_save = on_save;
  if (server) {
    flush_lsp_changes(e, cx);
    const bool spaces = e.indent_unit != "\t";
    auto reply = server->update(
        cx.app(), [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& scx) {
          return s.format(e.lsp_document->path, 4, spaces, scx);
        });
    std::string name(server->read(cx.app()).descriptor().name);
    if (!reply) {
      // Refused before anything was sent; a save then writes at once.
      if (!on_save) show_notice(e, reply.message(), true, cx);
      return false;
    }
    request.task = cx.spawn([task = std::move(*reply), generation, rev = e.revision, name](
                                gui::WeakEntity<Editor> weak, gui::App& app) mutable {
      return await_server(std::move(task), std::move(weak), app, generation, rev, name);
    });
  } else {
    std::string name(command->name);
    auto job = cx.background([command = std::move(*command), text = e.buffer.text()]() mutable {
      return format::format_job(std::move(command), std::move(text));
    });
    request.task =
        cx.spawn([job = std::move(job), generation, rev = e.revision, name = std::move(name)](
                     gui::WeakEntity<Editor> weak, gui::App& app) mutable {
          return await_external(std::move(job), std::move(weak), app, generation, rev, name);
        });
  }
  if (on_save) {
    request.save_timer = cx.spawn([generation](gui::WeakEntity<Editor> weak, gui::App& app) {
      return save_limit(std::move(weak), app, generation);
    });
  }
  e.format_request = std::move(request);
  return true;
}

void apply_formatted(Editor& e, std::uint64_t generation, std::uint64_t at_revision,
                     format::FormatOutcome outcome, const std::string& name,
                     gui::Context<Editor>& cx) {
  if (!e.format_request || e.format_request->generation != generation) return;
  // Kept until the end: the task being finished is the one running this.
  FormatRequest request = std::move(*e.format_request);
  e.format_request.reset();
  if (auto* failed = std::get_if<FormatOutcome::Failed>(&outcome.value)) {
    show_notice(e, failed->message, true, cx);
  } else if (auto* install = std::get_if<FormatOutcome::NeedsInstall>(&outcome.value)) {
    show_notice(e, std::string(install->offer.formatter) + " can't read " + install->offer.language,
                true, cx);
    cx.emit(EditorEvent{EditorEvent::OfferFormatterInstall{std::move(install->offer)}});
  } else if (e.revision == at_revision) {
    const std::string text =
        text::normalize_newlines(std::get<FormatOutcome::Formatted>(outcome.value).text);
    if (text == text::normalize_newlines(e.buffer.text())) {
      if (!request.on_save) show_notice(e, "Already formatted", false, cx);
    } else {
      replace_keeping_place(e, text, cx);
      show_notice(e, "Formatted with " + name, false, cx);
    }
  }
  // A save request writes the current text whatever came of the formatting.
  if (request.on_save) save_and_report(e, cx);
}

std::string text_with_edits(const Editor& e, std::vector<lsp::TextEdit> edits) {
  // Edits starting at one place keep the server's order.
  return lsp::apply_edits(e.buffer.text(), std::move(edits));
}

Result<void> save(Editor& e, gui::Context<Editor>& cx) {
  if (!e.path) return err("The file hasn't been saved yet.");
  std::filesystem::path to(*e.path);
  // The file changed on disk while it was being formatted: writing now would replace a
  // version the user never saw (or bring back a deleted one), so the next save asks.
  if (changed_on_disk(e, to))
    return err(to.lexically_normal().string() +
               (deleted_on_disk(e, to) ? " was deleted on disk" : " changed on disk") +
               " since it was opened or saved; save again to choose.");
  return save_to(e, to, cx);
}

void save_and_report(Editor& e, gui::Context<Editor>& cx) {
  if (auto saved = save(e, cx); !saved)
    show_notice(e, "Couldn't save: " + saved.message(), true, cx);
}

}  // namespace editor
