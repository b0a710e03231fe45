/*
 * Measures, trims, merges and renders lists of chat messages. The work is done by visiting each
 * message's variant, so a new kind of message has to be fitted into both message_size and block.
 * Trimming and joining change the vector they are given, while the other functions only read it.
 * summary_cut yields a count of leading messages, which is the form that transcript takes as `n`.
 */
#include "ai/agent/history.h"

#include <type_traits>

#include "ai/tools/output.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::agent {
namespace {

// An image counts as a flat amount, whatever the length of its data URL, so that one picture does
// not outweigh all the text.
constexpr size_t kImageWeight = 4'000;
constexpr size_t kToolCallWeight = 40;
constexpr size_t kTrimAbove = 500;
constexpr size_t kKeptChars = 400;
// The note is also the mark by which a trimmed result is recognised. With other wording, results
// that carry the old note would be trimmed again if they are over the limit.
constexpr std::string_view kTrimNote = "\n… (older output trimmed to save space)";

// An assistant message with 10 bytes of content and one call with 20 bytes of arguments counts 10
// + 20 + 40 = 70. The call's name is not counted.
size_t message_size(const Message& message) {
  return std::visit(
      [](const auto& m) -> size_t {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Message::UserImages>) {
          return m.text.size() + kImageWeight * m.images.size();
        } else if constexpr (std::is_same_v<T, Message::Assistant>) {
          size_t size = m.content.size();
          for (const auto& call : m.tool_calls) size += call.arguments.size() + kToolCallWeight;
          return size;
        } else if constexpr (std::is_same_v<T, Message::Tool>) {
          return m.content.size();
        } else {
          return m.text.size();
        }
      },
      message.kind);
}

std::string block(const Message& message) {
  using tools::elide_middle;
  // The limit passed to elide_middle depends on the role: user text gets the most room and call
  // arguments the least.
  return std::visit(
      [](const auto& m) -> std::string {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Message::System>) {
          return "[system]\n" + elide_middle(m.text, 4'000);
        } else if constexpr (std::is_same_v<T, Message::User>) {
          return "[user]\n" + elide_middle(m.text, 12'000);
        } else if constexpr (std::is_same_v<T, Message::UserImages>) {
          return "[user, with " + std::to_string(m.images.size()) + " image(s)]\n" +
                 elide_middle(m.text, 12'000);
        } else if constexpr (std::is_same_v<T, Message::Assistant>) {
          // Without content the call lines follow the header directly.
          std::string out = "[assistant]";
          if (std::string_view content = ::text::trim(m.content); !content.empty())
            out += "\n" + std::string(content);
          for (const auto& call : m.tool_calls)
            out += "\n→ " + call.name + "(" + elide_middle(call.arguments, 1'500) + ")";
          return out;
        } else {
          return "[tool result]\n" + elide_middle(m.content, 2'500);
        }
      },
      message.kind);
}

// A tool result may not open the kept part, because the call it answers would then be in the part
// that was cut away.
bool starts_kept_part(const Message& message) {
  return std::holds_alternative<Message::User>(message.kind) ||
         std::holds_alternative<Message::UserImages>(message.kind) ||
         std::holds_alternative<Message::Assistant>(message.kind);
}

}  // namespace

size_t history_size(const std::vector<Message>& history) {
  size_t total = 0;
  for (const Message& m : history) total += message_size(m);
  return total;
}

void trim_old_tool_outputs(std::vector<Message>& history, size_t keep, size_t budget) {
  // The first test also keeps the unsigned subtraction below from wrapping. With 30 messages and
  // `keep` at 10, indexes 0 to 19 are visited, and the loop does not stop early once the budget is
  // met.
  if (history.size() <= keep || history_size(history) <= budget) return;
  for (size_t i = 0; i < history.size() - keep; ++i) {
    auto* tool = std::get_if<Message::Tool>(&history[i].kind);
    // A result trimmed before stays as it is, also when its kept part is still long.
    if (!tool || tool->content.size() <= kTrimAbove || tool->content.ends_with(kTrimNote)) continue;
    // The limit is in characters but resize takes bytes. 400 three-byte characters keep 1,200
    // bytes, still above kTrimAbove, which is why the check for the note is needed.
    tool->content.resize(::text::prefix_of_chars(tool->content, kKeptChars));
    tool->content += kTrimNote;
  }
}

void join_user_turns(std::vector<Message>& messages) {
  // Gives pointers into the message itself, so writing through them edits it. A null text means no
  // user message, and null images mean a user message of the plain kind.
  auto user_part = [](Message& m) -> std::pair<std::string*, std::vector<gui::SharedString>*> {
    if (auto* u = std::get_if<Message::User>(&m.kind)) return {&u->text, nullptr};
    if (auto* u = std::get_if<Message::UserImages>(&m.kind)) return {&u->text, &u->images};
    return {nullptr, nullptr};
  };
  std::vector<Message> joined;
  joined.reserve(messages.size());
  for (Message& m : messages) {
    auto [text, images] = user_part(m);
    // Looked up anew for each message, since the last element changes with every push and may
    // change its kind below.
    auto [last_text, last_images] = joined.empty()
                                        ? std::pair<std::string*, std::vector<gui::SharedString>*>{}
                                        : user_part(joined.back());
    if (!text || !last_text) {
      joined.push_back(std::move(m));
      continue;
    }
    // The blank line goes only between two non-empty texts, so a message with nothing but images
    // adds no stray gap.
    if (!last_text->empty() && !text->empty()) *last_text += "\n\n";
    *last_text += *text;
    if (images && !images->empty()) {
      if (!last_images) {
        // A text followed by images: the two become one message with images.
        joined.back() = {Message::UserImages{std::move(*last_text), {}}};
        // The assignment replaced the old User, so last_text no longer points at a live string;
        // only the new images pointer is used from here.
        last_images = &std::get<Message::UserImages>(joined.back().kind).images;
      }
      last_images->insert(last_images->end(), images->begin(), images->end());
    }
  }
  messages = std::move(joined);
}

std::string transcript(const std::vector<Message>& history, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && i < history.size(); ++i) {
    out += ::text::trim_end(block(history[i]));
    out += "\n\n";
  }
  return std::string(::text::trim_end(out));
}

std::optional<size_t> summary_cut(const std::vector<Message>& history) {
  const size_t n = history.size();
  if (n < 8) return std::nullopt;
  // Starts at n - 6 so that at least six messages stay, and walks back to one that may open the
  // kept part. With 20 messages it tries 14 first; if that is a tool result, it tries 13. Index 2
  // is the last resort, so a cut covers at least two messages.
  for (size_t j = n - 6; j > 2; --j)
    if (starts_kept_part(history[j])) return j;
  if (!starts_kept_part(history[2])) return std::nullopt;
  return 2;
}

}  // namespace ai::agent
