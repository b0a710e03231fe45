/*
 * Reads a streamed chat-completions reply line by line. ReplyReader::line picks out the data
 * lines, parse_chunk turns a payload into JSON, and chunk returns the new events while adding to
 * the reader's text, reasoning items, tool calls and usage. finish then assembles the whole reply
 * from that state. Lines must be fed in arrival order, because text and arguments are joined by
 * appending.
 */
#include "ai/client/reply.h"

#include <unordered_set>

#include "text/unicode.h"

namespace ai::client {
namespace {

std::optional<uint64_t> token_count(const Json& value) {
  if (!is_non_negative_integer(value)) return std::nullopt;
  return value.get<uint64_t>();
}

// A cost is absent (null) or any number; anything else makes the usage unreadable.
bool read_cost(const Json& value, std::optional<double>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  if (!value.is_number()) return false;
  out = value.get<double>();
  return true;
}

// The server's words framed as the model's error: "{frame}: {message}", or "{frame}." when
// it gave none, so that a bare "Upstream timed out" reads as the model's failure.
std::string error_sentence(const Json& error, std::string_view frame) {
  // The error may be a plain string or an object with a message; both end in the same sentence.
  const std::string* message =
      error.is_string() ? &error.get_ref<const std::string&>() : string_member(error, "message");
  if (!message || ::text::is_blank(*message)) return std::string(frame) + ".";
  return std::string(frame) + ": " + std::string(::text::trim(*message));
}

// Keys whose string pieces arrive across chunks and are joined.
bool is_joined_key(std::string_view key) {
  return key == "summary" || key == "text" || key == "data";
}

}  // namespace

// Turns the gathered pieces into complete calls. A slot without a name is skipped, which also
// removes the gaps left when the stream's indexes jump.
std::vector<ToolCall> finish_tool_calls(const std::vector<PartialToolCall>& calls) {
  std::vector<ToolCall> done;
  for (size_t position = 0; position < calls.size(); ++position) {
    const PartialToolCall& c = calls[position];
    if (c.name.empty()) continue;
    // The substitute id uses the slot's position, not its place in the result: if slot 0 is
    // skipped, slot 1 still becomes "call_1". Blank arguments become "{}" so that they parse as an
    // empty object.
    done.push_back({c.id.empty() ? "call_" + std::to_string(position) : c.id, c.name,
                    ::text::is_blank(c.arguments) ? "{}" : c.arguments});
  }
  return done;
}

// Accepts an object or an array of up to three items in the order prompt tokens, completion
// tokens, cost. Any unreadable known field rejects the whole value, so half-read counts are not
// reported.
std::optional<Usage> read_usage_wire(const Json& value) {
  Usage usage;
  if (value.is_array()) {
    if (value.size() > 3) return std::nullopt;
    // Both counts start at 0, so a short array is accepted: [12] means 12 prompt tokens and 0
    // completion tokens. An item that is present but not a count turns its slot empty and fails
    // the test below.
    std::optional<uint64_t> counts[2] = {uint64_t{0}, uint64_t{0}};
    for (size_t i = 0; i < value.size() && i < 2; ++i) counts[i] = token_count(value[i]);
    if (!counts[0] || !counts[1]) return std::nullopt;
    if (value.size() == 3 && !read_cost(value[2], usage.cost)) return std::nullopt;
    usage.prompt_tokens = *counts[0];
    usage.completion_tokens = *counts[1];
    return usage;
  }
  if (!value.is_object()) return std::nullopt;
  // Unknown keys are ignored, and missing ones keep their defaults.
  for (const auto& [key, field] : value.items()) {
    if (key == "prompt_tokens" || key == "completion_tokens") {
      std::optional<uint64_t> n = token_count(field);
      if (!n) return std::nullopt;
      (key == "prompt_tokens" ? usage.prompt_tokens : usage.completion_tokens) = *n;
    } else if (key == "cost" && !read_cost(field, usage.cost)) {
      return std::nullopt;
    }
  }
  return usage;
}

// Parses one payload while watching for repeated keys, which a finished JSON object no longer
// shows. A top-level "usage" object that repeats one of its own keys is dropped, and the rest of
// the chunk is kept.
std::optional<Json> parse_chunk(std::string_view payload) {
  // One frame per open object or array; the top-level object is frame 0.
  struct Frame {
    std::unordered_set<std::string> keys;
    bool repeated = false;
  };
  std::vector<Frame> open;
  std::string top_key;
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        open.emplace_back();
        return true;
      case Json::parse_event_t::key: {
        std::string key = parsed.get<std::string>();
        // With one frame open, the key belongs to the top-level object, so top_key names the field
        // whose value is being read.
        if (open.size() == 1) top_key = key;
        if (!open.back().keys.insert(std::move(key)).second) open.back().repeated = true;
        return true;
      }
      case Json::parse_event_t::object_end: {
        bool repeated = open.back().repeated;
        open.pop_back();
        // Returning false makes the parser discard the object just closed. After the pop, a size
        // of 1 means it sat directly in the top level; repeats in deeper objects do not matter.
        return !(repeated && open.size() == 1 && top_key == "usage");
      }
      case Json::parse_event_t::array_end:
        open.pop_back();
        return true;
      default:
        return true;
    }
  };
  Result<Json> value = parse_json_watched(payload, watch);
  if (!value.ok()) return std::nullopt;
  return std::move(value).value();
}

ReplyReader::Step ReplyReader::line(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Other stream lines, such as blank separators and comments, give an empty step, as does a
  // payload that does not parse; the stream goes on.
  if (!line.starts_with("data:")) return {};
  std::string_view payload = ::text::trim(line.substr(5));
  if (payload == "[DONE]") {
    Step end;
    end.finished = true;
    return end;
  }
  std::optional<Json> parsed = parse_chunk(payload);
  if (!parsed) return {};
  return chunk(*parsed);
}

ReplyReader::Step ReplyReader::chunk(const Json& chunk) {
  Step step;
  if (chunk.is_object() && chunk.contains("error")) {
    step.failure = error_sentence(chunk["error"], "The model returned an error");
    return step;
  }
  // Usage that can't be read leaves the previous value in place; otherwise the latest one wins.
  if (chunk.is_object() && chunk.contains("usage")) {
    if (std::optional<Usage> usage = read_usage_wire(chunk["usage"])) usage_ = usage;
  }
  const Json& choices = member(chunk, "choices");
  // A chunk that carries usage with an empty choices list ends here, after its counts are stored.
  if (!choices.is_array() || choices.empty()) return step;
  const Json& choice = choices[0];
  if (const std::string* reason = string_member(choice, "finish_reason")) {
    finish_reason_ = *reason;
    if (*reason == "error") {
      step.failure = error_sentence(member(choice, "error"), "The model stopped with an error");
      return step;
    }
  }
  const Json& delta = member(choice, "delta");
  if (const std::string* content = string_member(delta, "content"); content && !content->empty()) {
    // Text goes two ways: into content_ for finish, and into an event for showing it at once.
    // Reasoning text below goes out as an event alone; what finish returns are the merged
    // reasoning_details.
    content_ += *content;
    step.events.push_back({StreamEvent::Text{*content}});
  }
  const std::string* reasoning = string_member(delta, "reasoning");
  // Servers use either key for the same text; reading the second as a fallback avoids showing it
  // twice when both are sent.
  if (!reasoning) reasoning = string_member(delta, "reasoning_content");
  if (reasoning && !reasoning->empty()) step.events.push_back({StreamEvent::Reasoning{*reasoning}});
  if (const Json& items = member(delta, "reasoning_details"); items.is_array()) {
    for (const Json& item : items) merge_reasoning_item(item);
  }
  if (const Json& fragments = member(delta, "tool_calls"); fragments.is_array()) {
    for (const Json& fragment : fragments) {
      if (std::optional<std::string> failure = apply_tool_fragment(fragment, step)) {
        // A fresh step drops the events this chunk had already gathered, so the caller gets the
        // failure alone.
        Step failed;
        failed.failure = std::move(failure);
        return failed;
      }
    }
  }
  return step;
}

// Joins a reasoning item to the earlier one with the same index. An item without a usable index,
// or with a new one, is appended as it is.
void ReplyReader::merge_reasoning_item(const Json& item) {
  if (!item.is_object()) return;
  const Json& index = member(item, "index");
  Json* target = nullptr;
  if (is_non_negative_integer(index)) {
    for (Json& existing : reasoning_) {
      const Json& other = member(existing, "index");
      if (is_non_negative_integer(other) && other.get<uint64_t>() == index.get<uint64_t>()) {
        target = &existing;
        break;
      }
    }
  }
  if (!target) {
    reasoning_.push_back(item);
    return;
  }
  // Text pieces are appended and other values replaced: "Hel" then "lo" under "text" gives
  // "Hello", while a repeated "type" is not doubled. A null leaves the old value alone.
  for (const auto& [key, value] : item.items()) {
    if (value.is_null()) continue;
    // A key the target lacks is created here as null, which fails the string test and so takes the
    // new value.
    Json& old = (*target)[key];
    if (is_joined_key(key) && old.is_string() && value.is_string()) {
      old.get_ref<std::string&>() += value.get_ref<const std::string&>();
    } else {
      old = value;
    }
  }
}

std::optional<std::string> ReplyReader::apply_tool_fragment(const Json& fragment, Step& step) {
  const Json& index_value = member(fragment, "index");
  // A fragment without an index belongs to slot 0, which suits servers that send a single call.
  uint64_t index = is_non_negative_integer(index_value) ? index_value.get<uint64_t>() : 0;
  // The limit must come before the resize: the index is the server's number, and it decides how
  // much memory is allocated.
  if (index > kMaxToolCallIndex) return "The model sent a tool call the editor can't accept.";
  if (calls_.size() <= index) calls_.resize(index + 1);
  // Taken after the resize, which may move the elements and would leave an earlier reference
  // dangling.
  PartialToolCall& call = calls_[index];
  if (const std::string* id = string_member(fragment, "id"); id && !id->empty()) call.id = *id;
  const Json& function = member(fragment, "function");
  if (const std::string* name = string_member(function, "name"); name && !name->empty()) {
    // The event is sent once per call, with the first piece of the name; later pieces extend the
    // stored name but send nothing.
    if (call.name.empty()) step.events.push_back({StreamEvent::ToolCallStarted{*name}});
    call.name += *name;
  }
  // Arguments arrive as slices of JSON text, so a single slice need not parse on its own.
  if (const std::string* args = string_member(function, "arguments")) call.arguments += *args;
  return std::nullopt;
}

// Copies the state and leaves the reader unchanged, so it also gives what has arrived when a
// stream stops early.
StreamDone ReplyReader::finish() const {
  return {usage_, content_, finish_tool_calls(calls_), reasoning_, finish_reason_};
}

}  // namespace ai::client
