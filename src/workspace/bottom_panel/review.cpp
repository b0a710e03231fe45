/*
 * Turns a diff into the text a model reads and wraps it in a chat request. `review_digest` writes
 * one block per file and ends early at the size limit, `review_messages` puts that text and any
 * problems between tags after the system prompt, and `review_request` adds the model and its
 * settings. Nothing is kept between calls.
 */
#include "workspace/bottom_panel/review.h"

#include <cstdio>

#include "ai/client/keys.h"
#include "git/secrets.h"
#include "text/unicode.h"

namespace workspace::bottom_panel {

const std::string_view kReviewSystemPrompt =
    "You review uncommitted changes in orvane, a code editor, before the developer commits "
    "them.\n"
    "Look for problems the changed lines introduce or touch:\n"
    "- security: injection, unchecked input, path traversal, leaked secrets or keys, weak "
    "crypto, missing auth checks, unsafe code, risky permissions\n"
    "- performance: needless allocation or cloning, quadratic loops, blocking work on hot or UI "
    "paths, repeated I/O or queries, unbounded growth\n"
    "- correctness: logic errors, panics and crashes, unhandled errors, races, off-by-one and "
    "edge cases\n"
    "- maintainability: only when it's significant, such as dead code left behind or a "
    "confusing API\n"
    "Report only specific, real issues in the shown changes. No style nits, no praise, no "
    "restating what the code does.\n"
    "Line numbers are shown at the start of each line; cite the line in the new file.\n"
    "Reply with ONLY a JSON array, no prose and no markdown fences. Each item:\n"
    "{\"category\": \"security\" | \"performance\" | \"correctness\" | \"maintainability\", "
    "\"severity\": \"high\" | \"medium\" | \"low\", \"file\": \"path as shown\", \"line\": "
    "number or null, \"title\": \"under 80 characters\", \"detail\": \"one or two sentences: "
    "why it matters and how to fix it\"}\n"
    "Reply [] when nothing is worth flagging.";

namespace {

constexpr std::string_view kCutLine = "\u2026 (the rest of the changes were cut to fit)\n";

// The line number right-aligned in five columns; 0 when the row has none.
void append_number(std::string& out, std::optional<uint32_t> line) {
  char field[16];
  std::snprintf(field, sizeof field, "%5u", line.value_or(0));
  out += field;
}

void append_row(std::string& out, const git::DiffRow& row) {
  switch (row.kind) {
    case git::DiffRowKind::Context:
      append_number(out, row.line);
      out += "   ";
      break;
    case git::DiffRowKind::Added:
      append_number(out, row.line);
      out += " + ";
      break;
    // A removed line has no place in the new file, so it gets no number. The padding makes the
    // prefix eight columns wide, as for the other lines, so the texts line up.
    case git::DiffRowKind::Removed:
      out += "      - ";
      break;
    case git::DiffRowKind::Gap:
      out += "      \u22ef\n";
      return;
  }
  out += row.text.view();
  out += '\n';
}

}  // namespace

ReviewDigest review_digest(const std::vector<git::FileDiff>& files) {
  ReviewDigest digest;
  std::string& out = digest.text;
  for (const git::FileDiff& file : files) {
    out += "### ";
    out += file.file.rel_path.view();
    out += " (";
    out += git::label(file.file.kind);
    out += ", +" + std::to_string(file.added) + " -" + std::to_string(file.removed) + ")\n";
    if (file.binary) {
      out += "(binary file)\n\n";
      continue;
    }
    // Only the header with its line counts goes out for such a file. This must stay ahead of the
    // check for deferred rows, so that a withheld file never ends the digest.
    if (git::rows_may_hold_secrets(file.file.rel_path.view(), file)) {
      out += git::kWithheldNotice;
      out += "\n\n";
      continue;
    }
    // Rows are left unread only far past what a prompt takes: the cut has come.
    if (file.rows_deferred) {
      out += kCutLine;
      digest.truncated = true;
      return digest;
    }
    for (const git::DiffRow& row : file.rows) {
      // The size is tested before each row, so a digest of exactly 80000 bytes still takes one
      // more row, and the result can pass the limit by a row, a file header and the cut notice.
      if (out.size() > kDigestLimit) {
        out += kCutLine;
        digest.truncated = true;
        return digest;
      }
      append_row(out, row);
    }
    out += '\n';
  }
  return digest;
}

std::string review_problems_text(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size() && i < kReviewProblemLines; ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

std::vector<ai::client::Message> review_messages(std::string_view project, std::string_view digest,
                                                 std::string_view problems) {
  // Trimming drops the blank line that ends the last file's block, so the closing tag follows
  // directly on the next line.
  std::string user = "Project: " + std::string(project) + "\n\nChanges:\n<diff>\n" +
                     std::string(text::trim_end(digest)) + "\n</diff>\n";
  // Without problems the whole section is left out, so the model isn't shown an empty report.
  if (!text::is_blank(problems)) {
    user += "\nThe language server currently reports:\n<diagnostics>\n";
    user += text::trim_end(problems);
    user += "\n</diagnostics>\n";
  }
  return {ai::client::Message::system(std::string(kReviewSystemPrompt)),
          ai::client::Message::user(std::move(user))};
}

ai::client::ChatRequest review_request(const ai::AiConfig& config,
                                       std::vector<ai::client::Message> messages) {
  ai::client::ChatRequest request;
  request.model = config.chat_model_id();
  request.messages = std::move(messages);
  request.reasoning = ai::client::reasoning_for(config.thinking);
  request.temperature = 0.2f;
  return request;
}

}  // namespace workspace::bottom_panel
