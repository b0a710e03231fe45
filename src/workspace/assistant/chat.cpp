/*
 * Holds the working parts of a chat: converting its entries to and from their saved form,
 * estimating the memory it holds, and tying the entries on screen to the message history sent to
 * the model. Saving walks from chat to entry to block to tool detail, and loading walks back,
 * rebuilding what isn't stored, such as markdown parses and decoded images. Entries and history
 * are separate lists, so the links from user entries into the history are not saved and have to be
 * indexed again. A missing duration marks a reply that never finished, and several functions rely
 * on that.
 */
#include "workspace/assistant/chat.h"

#include <algorithm>
#include <set>

#include "ai/tools/output.h"
#include "core/base64.h"
#include "core/overloaded.h"
#include "gui/elements/image.h"
#include "workspace/assistant/context_ranges.h"

namespace workspace::assistant {
namespace {

using ai::store::SavedBlock;
using ai::store::SavedDetail;
using ai::store::SavedEntry;
using ai::store::SavedState;

// Stored tool output and texts are cut to this many bytes.
constexpr size_t kStoredTextBudget = 16384;
// Stored diffs keep the lines this near a change.
constexpr size_t kStoredDiffContext = 2;

// Keeps a missing duration missing, which is_unfinished_reply depends on. Fractions are cut off:
// 1999 microseconds become 1 ms.
std::optional<uint64_t> whole_ms(std::optional<gui::Duration> d) {
  if (!d) return std::nullopt;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(*d).count());
}

// A missing time becomes 0, so a restored reply no longer shows that it was unfinished. That has
// to be asked of the saved entry.
gui::Duration from_ms(std::optional<uint64_t> ms) {
  return std::chrono::milliseconds(ms.value_or(0));
}

// These strings are part of the saved form: detail_from_saved compares against the same "+" and
// "-", so both must change together.
const char* marker(text::DiffLine::Kind kind) {
  switch (kind) {
    case text::DiffLine::Kind::Added:
      return "+";
    case text::DiffLine::Kind::Removed:
      return "-";
    default:
      return " ";
  }
}

// Bounds what a tool's card adds to the saved chat: long text and output lose their middle, and
// diffs lose lines far from a change. The command itself is stored whole.
SavedDetail detail_to_saved(const ToolDetail& detail) {
  return std::visit(
      core::Overloaded{
          [](const ToolDetail::Text& d) {
            return SavedDetail{
                SavedDetail::Text{ai::tools::elide_middle(d.text, kStoredTextBudget)}};
          },
          [](const ToolDetail::Command& d) {
            return SavedDetail{SavedDetail::Command{
                d.command, ai::tools::elide_middle(d.output, kStoredTextBudget)}};
          },
          [](const ToolDetail::Diff& d) {
            SavedDetail::Diff out{d.path, d.created, d.added, d.removed, {}};
            // Ranges exclude their end. Their lines are joined into one list, so the gaps between
            // them aren't recorded, while the added and removed counts still describe the full
            // diff.
            for (const Excerpt& range : context_ranges(d.lines, kStoredDiffContext)) {
              for (size_t i = range.start; i < range.end; ++i) {
                out.lines.emplace_back(marker(d.lines[i].kind), d.lines[i].text);
              }
            }
            return SavedDetail{std::move(out)};
          },
          [](const ToolDetail::Todos& d) { return SavedDetail{SavedDetail::Todos{d.todos}}; },
          // Stored as the card showed it: a command with no output.
          [](const ToolDetail::Asked& d) {
            return SavedDetail{SavedDetail::Command{d.summary, ""}};
          },
      },
      detail.kind);
}

// The detail of a block of the tool `tool`: a stored command of a tool that runs none is
// what its card asked.
ToolDetail detail_from_saved(SavedDetail saved, std::string_view tool) {
  return std::visit(
      core::Overloaded{
          [](SavedDetail::Text& d) { return ToolDetail{ToolDetail::Text{std::move(d.text)}}; },
          [tool](SavedDetail::Command& d) {
            // Undoes the merging done on saving, where a question and a command share one form.
            // The tool's name is all that tells them apart.
            if (!runs_command(tool)) return ToolDetail{ToolDetail::Asked{std::move(d.command)}};
            return ToolDetail{ToolDetail::Command{std::move(d.command), std::move(d.output)}};
          },
          [](SavedDetail::Diff& d) {
            // The live diff has its lines second and its created flag last, unlike the saved one,
            // and both are filled by position.
            ToolDetail::Diff out{std::move(d.path), {}, d.added, d.removed, d.created};
            out.lines.reserve(d.lines.size());
            for (auto& [m, text] : d.lines) {
              // An unknown marker reads as an unchanged line instead of failing the load.
              auto kind = m == "+"   ? text::DiffLine::Kind::Added
                          : m == "-" ? text::DiffLine::Kind::Removed
                                     : text::DiffLine::Kind::Same;
              out.lines.push_back({kind, std::move(text)});
            }
            return ToolDetail{std::move(out)};
          },
          [](SavedDetail::Todos& d) { return ToolDetail{ToolDetail::Todos{std::move(d.todos)}}; },
      },
      saved.kind);
}

// A tool in a state other than done, failed or skipped is saved as interrupted, since its work
// can't go on after a reload. Only failures and skips keep their text.
SavedState state_to_saved(const ToolState& state) {
  using K = ToolState::Kind;
  switch (state.kind) {
    case K::Done:
      return {SavedState::Kind::Done, {}};
    case K::Failed:
      return {SavedState::Kind::Failed, state.text};
    case K::Skipped:
      return {SavedState::Kind::Skipped, state.text};
    default:
      return {SavedState::Kind::Interrupted, {}};
  }
}

// There is no live state for an interruption: it turns into a skip with the text "Interrupted",
// and saving the chat again stores it as that skip.
ToolState state_from_saved(SavedState saved) {
  switch (saved.kind) {
    case SavedState::Kind::Done:
      return ToolState::done();
    case SavedState::Kind::Failed:
      return ToolState::failed(std::move(saved.text));
    case SavedState::Kind::Skipped:
      return ToolState::skipped(std::move(saved.text));
    case SavedState::Kind::Interrupted:
      break;
  }
  return ToolState::skipped("Interrupted");
}

}  // namespace

// Decides how a stored command is restored. A new tool that runs commands must be named here, or
// its saved output is dropped on load and its card comes back as a question.
bool runs_command(std::string_view tool) {
  return tool == "run_command" || tool == "run_in_terminal";
}

// Times before 1970 give 0; cast directly, -1 would become 18446744073709551615.
uint64_t unix_seconds(std::chrono::system_clock::time_point t) {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  return s < 0 ? 0 : static_cast<uint64_t>(s);
}

// Returns nothing when the marker is missing, the base64 is malformed or the picture can't be
// decoded, so a ChatImage made here has its pixels.
std::optional<ChatImage> ChatImage::from_data_url(std::string name, gui::SharedString data_url) {
  std::string_view url = data_url.view();
  size_t at = url.find(";base64,");
  if (at == std::string_view::npos) return std::nullopt;
  // The 8 is the length of ";base64,". In "data:image/png;base64,..." the marker is found at 14
  // and the payload starts at 22.
  std::optional<std::string> bytes = core::base64_decode(url.substr(at + 8));
  if (!bytes) return std::nullopt;
  std::shared_ptr<const gui::ImageData> image =
      gui::decode_image(gui::ImageSource::from_bytes(std::move(*bytes)));
  if (!image) return std::nullopt;
  // The URL is moved only now, because the view used above looks into it.
  return ChatImage{std::move(name), std::move(image), std::move(data_url)};
}

ReplyBlock ReplyBlock::text(std::string text, size_t reveal) {
  // Parsed before the next line moves the text away.
  std::vector<ui::markdown::Block> parsed = ui::markdown::parse(text);
  return {Text{std::move(text), std::move(parsed), reveal, {}, {}}};
}

// Leaves out what can be made again or has no use later: the markdown parse, the reveal position
// and the moment thinking began.
SavedBlock ReplyBlock::to_saved() const {
  return std::visit(
      core::Overloaded{
          [](const Text& b) { return SavedBlock{SavedBlock::Text{b.text}}; },
          [](const Thinking& b) {
            return SavedBlock{SavedBlock::Thinking{b.raw, whole_ms(b.took)}};
          },
          [](const Tool& b) {
            std::optional<SavedDetail> detail;
            if (b.detail) detail = detail_to_saved(*b.detail);
            return SavedBlock{SavedBlock::Tool{b.call_id, b.name, b.label, b.done_label,
                                               state_to_saved(b.state), std::move(detail)}};
          },
      },
      kind);
}

// Restored text is revealed in full at once, with no typing effect. Thinking gets the given moment
// as its start, which no longer matters because its duration is already set.
ReplyBlock ReplyBlock::from_saved(SavedBlock saved, gui::Instant now) {
  return std::visit(
      core::Overloaded{
          [](SavedBlock::Text& b) { return ReplyBlock::text(std::move(b.text), kRevealAll); },
          [now](SavedBlock::Thinking& b) {
            return ReplyBlock{Thinking{std::move(b.raw), now, from_ms(b.took_ms), std::nullopt}};
          },
          [](SavedBlock::Tool& b) {
            std::optional<ToolDetail> detail;
            // Reads the tool's name, so it must stay ahead of the line that moves the name into
            // the block.
            if (b.detail) detail = detail_from_saved(std::move(*b.detail), b.name);
            return ReplyBlock{Tool{state_from_saved(std::move(b.state)), std::move(b.call_id),
                                   std::move(b.name), std::move(b.label), std::move(b.done_label),
                                   std::move(detail), false}};
          },
      },
      saved.kind);
}

// Images are stored by name and data URL, not as pixels. A user entry's history index is left out;
// index_user_messages works it out from the history.
SavedEntry ChatEntry::to_saved() const {
  return std::visit(core::Overloaded{
                        [](const User& e) {
                          SavedEntry::User out{e.text, e.chips, {}};
                          for (const ChatImage& image : e.images)
                            out.images.emplace_back(image.name, image.data_url);
                          return SavedEntry{std::move(out)};
                        },
                        [](const Assistant& e) {
                          SavedEntry::Assistant out{{}, e.usage_label, e.model, whole_ms(e.took)};
                          out.blocks.reserve(e.blocks.size());
                          for (const ReplyBlock& b : e.blocks) out.blocks.push_back(b.to_saved());
                          return SavedEntry{std::move(out)};
                        },
                        [](const Error& e) { return SavedEntry{SavedEntry::Error{e.text}}; },
                        [](const Notice& e) { return SavedEntry{SavedEntry::Notice{e.text}}; },
                        // Never asked for: a held chat's save takes these from its file.
                        [](const Stored&) { return SavedEntry{SavedEntry::Notice{}}; },
                    },
                    kind);
}

// A stored entry keeps only a flag for this, which lets summary count user messages without
// loading them.
bool ChatEntry::is_user() const {
  if (const auto* stored = std::get_if<Stored>(&kind)) return stored->user;
  return std::holds_alternative<User>(kind);
}

// A null pointer means the entry isn't a user's; a pointer to an empty optional means it is, but
// has no message in the history. The pointer is good only while the entry stays where it is.
std::optional<size_t>* ChatEntry::history_index() {
  if (auto* user = std::get_if<User>(&kind)) return &user->history_index;
  if (auto* stored = std::get_if<Stored>(&kind); stored && stored->user)
    return &stored->history_index;
  return nullptr;
}

namespace {

// A text and its markdown parse, which holds about as much again.
size_t parsed_text_bytes(const std::string& text) {
  return 2 * text.size();
}

size_t detail_bytes(const ToolDetail& detail) {
  return std::visit(
      core::Overloaded{
          [](const ToolDetail::Text& d) { return d.text.size(); },
          [](const ToolDetail::Command& d) { return d.command.size() + d.output.size(); },
          [](const ToolDetail::Diff& d) {
            size_t n = d.path.size();
            for (const text::DiffLine& line : d.lines) n += line.text.size() + 8;
            return n;
          },
          [](const ToolDetail::Todos& d) { return d.todos.size() * 64; },
          [](const ToolDetail::Asked& d) { return d.summary.size(); },
      },
      detail.kind);
}

size_t block_bytes(const ReplyBlock& block) {
  return std::visit(core::Overloaded{
                        [](const ReplyBlock::Text& b) { return parsed_text_bytes(b.text); },
                        [](const ReplyBlock::Thinking& b) { return b.raw.size(); },
                        [](const ReplyBlock::Tool& b) {
                          size_t n = b.call_id.size() + b.name.size() + b.label.size() +
                                     b.done_label.value_or("").size() + b.state.text.size();
                          return b.detail ? n + detail_bytes(*b.detail) : n;
                        },
                    },
                    block.kind);
}

// Counts the encoded URL and the decoded pixels, since both stay in memory.
size_t image_bytes(const ChatImage& image) {
  size_t n = image.name.size() + image.data_url.view().size();
  if (image.image) n += image.image->rgba.size();
  return n;
}

size_t message_bytes(const Message& m) {
  return std::visit(core::Overloaded{
                        [](const Message::System& v) { return v.text.size(); },
                        [](const Message::User& v) { return v.text.size(); },
                        [](const Message::UserImages& v) {
                          size_t n = v.text.size();
                          for (const gui::SharedString& image : v.images) n += image.view().size();
                          return n;
                        },
                        [](const Message::Assistant& v) {
                          size_t n = v.content.size();
                          for (const ai::client::ToolCall& call : v.tool_calls)
                            n += call.id.size() + call.name.size() + call.arguments.size();
                          // The size is known only by writing the JSON out, so each call pays for
                          // that work.
                          for (const ai::Json& detail : v.reasoning_details)
                            n += ai::to_compact(detail).size();
                          return n;
                        },
                        [](const Message::Tool& v) { return v.call_id.size() + v.content.size(); },
                    },
                    m.kind);
}

}  // namespace

// A stored entry counts as 0, so putting one in place of a loaded entry lowers the chat's total.
size_t ChatEntry::held_bytes() const {
  return std::visit(core::Overloaded{
                        [](const User& e) {
                          size_t n = e.text.size();
                          for (const std::string& chip : e.chips) n += chip.size();
                          for (const ChatImage& image : e.images) n += image_bytes(image);
                          return n;
                        },
                        [](const Assistant& e) {
                          size_t n = e.model.size() + e.usage_label.value_or("").size();
                          for (const ReplyBlock& b : e.blocks) n += block_bytes(b);
                          return n;
                        },
                        [](const Error& e) { return e.text.size(); },
                        [](const Notice& e) { return e.text.size(); },
                        [](const Stored&) { return size_t{0}; },
                    },
                    kind);
}

ChatEntry ChatEntry::from_saved(SavedEntry saved, gui::Instant now) {
  return std::visit(
      core::Overloaded{
          [](SavedEntry::User& e) {
            User out{std::move(e.text), std::move(e.chips), {}, std::nullopt};
            for (auto& [name, url] : e.images) {
              // A picture that no longer decodes is dropped, and the message and its other
              // pictures are kept.
              if (auto image = ChatImage::from_data_url(std::move(name), std::move(url))) {
                out.images.push_back(std::move(*image));
              }
            }
            return ChatEntry{std::move(out)};
          },
          [now](SavedEntry::Assistant& e) {
            Assistant out{{}, std::move(e.model), std::move(e.usage), now, from_ms(e.took_ms)};
            out.blocks.reserve(e.blocks.size());
            for (SavedBlock& b : e.blocks)
              out.blocks.push_back(ReplyBlock::from_saved(std::move(b), now));
            return ChatEntry{std::move(out)};
          },
          [](SavedEntry::Error& e) { return ChatEntry{Error{std::move(e.text)}}; },
          [](SavedEntry::Notice& e) { return ChatEntry{Notice{std::move(e.text)}}; },
      },
      saved.kind);
}

Chat Chat::create(ChatId id, std::filesystem::path root, uint64_t now) {
  Chat chat;
  chat.id = id;
  chat.root = std::move(root);
  chat.created = now;
  chat.updated = now;
  return chat;
}

// An empty plan isn't finished; without the first test all_of would answer true for it.
bool Chat::plan_finished() const {
  return !todos.empty() && std::all_of(todos.begin(), todos.end(), [](const Todo& t) {
    return t.status == ai::agent::TodoStatus::Completed;
  });
}

// The message count covers user entries only, not replies, errors or notices.
ai::store::Summary Chat::summary() const {
  uint64_t messages = static_cast<uint64_t>(std::count_if(
      entries.begin(), entries.end(), [](const ChatEntry& e) { return e.is_user(); }));
  return {id, title, root, created, updated, messages};
}

// Looks at the last entry alone: once a notice or error follows a reply, the result is null.
ChatEntry::Assistant* Chat::last_assistant() {
  return entries.empty() ? nullptr : entries.back().assistant();
}

// Stamps only thinking blocks that have no duration yet, so a second call doesn't stretch the
// times set by the first.
void Chat::close_open_thinking(gui::Instant now) {
  ChatEntry::Assistant* reply = last_assistant();
  if (!reply) return;
  for (ReplyBlock& block : reply->blocks) {
    auto* thinking = std::get_if<ReplyBlock::Thinking>(&block.kind);
    if (thinking && !thinking->took) thinking->took = now - thinking->started;
  }
}

// Goes from the newest entry back, so if an id occurs in two replies the later one wins. The
// pointer leads into the entries' own storage and must not be kept across a change to the entries
// or blocks.
ReplyBlock::Tool* Chat::find_tool_block(std::string_view call_id) {
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    ChatEntry::Assistant* reply = entry->assistant();
    if (!reply) continue;
    for (ReplyBlock& block : reply->blocks) {
      auto* tool = std::get_if<ReplyBlock::Tool>(&block.kind);
      if (tool && tool->call_id == call_id) return tool;
    }
  }
  return nullptr;
}

// Text present in both an entry and the history is counted twice, as it is held twice. The sum is
// made anew on each call.
size_t Chat::held_bytes() const {
  size_t n = 0;
  for (const ChatEntry& e : entries) n += e.held_bytes();
  for (const Message& m : history) n += message_bytes(m);
  return n;
}

ai::store::SavedChat Chat::to_saved() const {
  // Filled by position; the empty braces are the entries, added below. The id and the time of the
  // last update aren't passed on.
  ai::store::SavedChat out{title,        root,  created,        history, {},
                           context_file, usage, context_tokens, todos};
  out.entries.reserve(entries.size());
  for (const ChatEntry& e : entries) out.entries.push_back(e.to_saved());
  return out;
}

bool is_summary_message(const Message& m) {
  const auto* user = std::get_if<Message::User>(&m.kind);
  return user && user->text.starts_with(kSummaryOpen);
}

// Tells what a person sent from what the program adds under the user role: the revert note,
// matched whole, and summaries and tool image notes, matched by how they begin.
bool is_typed_message(const Message& m) {
  if (const auto* u = std::get_if<Message::User>(&m.kind)) {
    return u->text != kRevertNote && !u->text.starts_with(kSummaryOpen);
  }
  if (const auto* u = std::get_if<Message::UserImages>(&m.kind)) {
    return !u->text.starts_with(kToolImagesNoteStart);
  }
  return false;
}

void Chat::index_user_messages() {
  std::vector<bool> typed;
  typed.reserve(history.size());
  for (const Message& m : history) typed.push_back(is_typed_message(m));
  index_user_messages(typed);
}

// Pairs user entries with typed messages from the newest back, so that when the history has fewer,
// the oldest entries go without. With typed messages at 1 and 3 of four and three user entries,
// the last gets 3, the middle one 1 and the first none.
void Chat::index_user_messages(const std::vector<bool>& typed) {
  size_t message = typed.size();
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    std::optional<size_t>* index = entry->history_index();
    if (!index) continue;
    while (message > 0 && !typed[message - 1]) --message;
    // No typed message is left, so this entry and the older user entries lose any index they had
    // from before.
    if (message == 0) {
      index->reset();
      continue;
    }
    *index = --message;
  }
}

// Gathers the tool results at the history's end, then judges the first other message before them.
// A reply calling a and b, followed by a result for a, gives b; if a user message comes last, the
// list is empty. Ids keep the order of the calls.
std::vector<std::string> unanswered_calls(const std::vector<Message>& history) {
  std::set<std::string_view> answered;
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    if (const auto* tool = std::get_if<Message::Tool>(&it->kind)) {
      answered.insert(tool->call_id);
      continue;
    }
    std::vector<std::string> out;
    if (const auto* reply = std::get_if<Message::Assistant>(&it->kind)) {
      for (const ai::client::ToolCall& call : reply->tool_calls) {
        if (!answered.count(call.id)) out.push_back(call.id);
      }
    }
    return out;
  }
  return {};
}

// Works on the saved form because loading turns the missing duration into 0.
bool is_unfinished_reply(const SavedEntry& entry) {
  const auto* reply = std::get_if<SavedEntry::Assistant>(&entry.kind);
  return reply && !reply->took_ms;
}

// Does nothing unless the reply is the chat's last entry, so it must run before anything is added
// after it.
void end_interrupted_reply(Chat& chat) {
  ChatEntry::Assistant* reply = chat.last_assistant();
  if (!reply) return;
  // Takes back the 0 that loading put there, so the reply is saved as unfinished again.
  reply->took.reset();
  // Marked while the reply is still counted: with five entries this is 4, which covers the notice
  // whether it lands at 4, in place of an empty reply, or at 5.
  chat.changed_from(chat.entries.size() - 1);
  // An empty reply has nothing to show, so the notice replaces it. The reply pointer must not be
  // used after this.
  if (reply->blocks.empty()) chat.entries.pop_back();
  chat.entries.push_back({ChatEntry::Notice{std::string(kInterruptedReply)}});
}

}  // namespace workspace::assistant
