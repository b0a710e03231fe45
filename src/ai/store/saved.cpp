/*
 * Converts chat records to JSON for storage and reads them back. The writers nest: a chat writes
 * its entries, an entry its blocks, and a tool block its state and detail, while chat_file_text
 * joins a summary with an already built chat into one text. The readers mirror that nesting with
 * the field lists and variant readers of reader.h, and a refusal at any depth is passed up and
 * ends the read. Member and variant names are spelled out separately on both sides, so a change to
 * one needs the same change to the other, and files already stored keep the old names.
 */
#include "ai/store/saved.h"

#include <array>

#include "ai/store/reader.h"
#include "core/overloaded.h"
#include "text/utf8.h"

namespace ai::store {
namespace {

// None is written as an explicit null and not left out; read_optional turns that null back into
// none.
Json optional_json(const std::optional<std::string>& v) {
  return v ? Json(*v) : Json(nullptr);
}
Json optional_json(const std::optional<uint64_t>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// A path may hold arbitrary bytes while JSON text must be Unicode, so other bytes are refused
// here. This is the one failure the writers have, and it is why the Summary and SavedChat writers
// return a Result while the others return plain Json.
Result<Json> path_json(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (!::text::is_valid_utf8(text)) return err("The folder's name is not valid Unicode text.");
  return Json(text);
}

// Builds the one-member object that read_variant expects, for example {"Failed": "timeout"}.
Json tagged(const char* name, Json content) {
  Json j = Json::object();
  j[name] = std::move(content);
  return j;
}

// ---- members of the stored records ----

Result<void> into(Result<std::string> r, std::string& target) {
  // Turns a read text into a Result<void>, so that ORV_TRY can pass a refusal on and the text
  // lands directly in the record.
  if (!r.ok()) return r.error();
  target = std::move(*r);
  return {};
}

// The caller has to state what absence means, since counts are required in a Summary but partly
// defaulted in a SavedChat.
Field count_field(std::string_view name, uint64_t& target, Field::Absent absent) {
  return value_field(
      name, target, [](Json& v) { return read_count(v); }, absent);
}

// An optional member: none when absent or null.
template <class T, class F>
Field optional_field(std::string_view name, std::optional<T>& target, F read) {
  // Two separate rules meet here: Default accepts a member that is not there at all, in the array
  // form too, and read_optional accepts one that is null.
  return value_field(
      name, target, [read](Json& v) { return read_optional(v, read); }, Field::Absent::Default);
}

// An attached image is stored as a two-element array, name first and then url.
Result<SavedImage> image_pair(Json& v) {
  return saved_chat::deserialize_pair(v, read_text, read_image);
}

// The marker comes first and must be exactly one code point; the line's text follows and may be
// empty.
Result<std::pair<std::string, std::string>> diff_line(Json& v) {
  return saved_chat::deserialize_pair(v, read_character, read_text);
}

Result<std::optional<uint64_t>> optional_count(Json& v) {
  return read_optional(v, [](Json& x) { return read_count(x); });
}

// The readers below switch on positions in these lists, so the order of the names must follow the
// order of their cases.
constexpr std::array<std::string_view, 4> kEntryNames = {"User", "Assistant", "Error", "Notice"};
constexpr std::array<std::string_view, 3> kBlockNames = {"Text", "Thinking", "Tool"};
// saved_state_from_value casts a position in this list straight to SavedState::Kind, so the order
// must be that of the enumerators.
constexpr std::array<std::string_view, 4> kStateNames = {"Done", "Failed", "Skipped",
                                                         "Interrupted"};
constexpr std::array<std::string_view, 4> kDetailNames = {"Text", "Command", "Diff", "Todos"};

}  // namespace

// ---- writers ----

std::string_view word(TodoStatus status) {
  switch (status) {
    case TodoStatus::Pending:
      return "pending";
    case TodoStatus::InProgress:
      return "in_progress";
    case TodoStatus::Completed:
      return "completed";
  }
  // Reached only if status holds none of the enumerators above.
  return "pending";
}

Json to_json(const Todo& todo) {
  return Json{{"content", todo.content}, {"status", word(todo.status)}};
}

// The root is converted first because it alone can fail; nothing else is built when it is refused.
Result<Json> to_json(const Summary& s) {
  Result<Json> root = path_json(s.root);
  if (!root.ok()) return root.error();
  return Json{{"id", s.id},           {"title", s.title},     {"root", std::move(*root)},
              {"created", s.created}, {"updated", s.updated}, {"messages", s.messages}};
}

// Done and Interrupted carry no text and are written as bare names, so a text set on such a state
// is not stored. Failed and Skipped become one-member objects around their text.
Json to_json(const SavedState& state) {
  switch (state.kind) {
    case SavedState::Kind::Done:
      return "Done";
    case SavedState::Kind::Failed:
      return tagged("Failed", state.text);
    case SavedState::Kind::Skipped:
      return tagged("Skipped", state.text);
    case SavedState::Kind::Interrupted:
      return "Interrupted";
  }
  return "Interrupted";
}

// The visitor needs a handler for every alternative of the variant; adding one without a handler
// here stops the build, but the reader and kDetailNames have to be extended by hand.
Json to_json(const SavedDetail& detail) {
  return std::visit(
      core::Overloaded{
          [](const SavedDetail::Text& d) { return tagged("Text", d.text); },
          [](const SavedDetail::Command& d) {
            return tagged("Command", Json{{"command", d.command}, {"output", d.output}});
          },
          [](const SavedDetail::Diff& d) {
            Json lines = Json::array();
            // Each line becomes an array such as ["+", "text"], the pair that diff_line reads
            // back.
            for (const auto& [marker, text] : d.lines) lines.push_back(Json::array({marker, text}));
            return tagged("Diff", Json{{"path", d.path},
                                       {"created", d.created},
                                       {"added", d.added},
                                       {"removed", d.removed},
                                       {"lines", std::move(lines)}});
          },
          [](const SavedDetail::Todos& d) {
            Json todos = Json::array();
            for (const Todo& t : d.todos) todos.push_back(to_json(t));
            return tagged("Todos", std::move(todos));
          },
      },
      detail.kind);
}

Json to_json(const SavedBlock& block) {
  return std::visit(
      core::Overloaded{
          [](const SavedBlock::Text& b) { return tagged("Text", b.text); },
          [](const SavedBlock::Thinking& b) {
            // took_ms is null when it was not measured, and its reader takes null and absence
            // alike.
            return tagged("Thinking", Json{{"raw", b.raw}, {"took_ms", optional_json(b.took_ms)}});
          },
          [](const SavedBlock::Tool& b) {
            // The state is always present, whereas the detail is null when the block has none.
            return tagged("Tool", Json{{"call_id", b.call_id},
                                       {"name", b.name},
                                       {"label", b.label},
                                       {"done_label", optional_json(b.done_label)},
                                       {"state", to_json(b.state)},
                                       {"detail", b.detail ? to_json(*b.detail) : Json(nullptr)}});
          },
      },
      block.kind);
}

Json to_json(const SavedEntry& entry) {
  return std::visit(
      core::Overloaded{
          [](const SavedEntry::User& e) {
            Json images = Json::array();
            for (const auto& [name, url] : e.images)
              images.push_back(Json::array({name, url.str()}));
            return tagged(
                "User", Json{{"text", e.text}, {"chips", e.chips}, {"images", std::move(images)}});
          },
          [](const SavedEntry::Assistant& e) {
            Json blocks = Json::array();
            for (const SavedBlock& b : e.blocks) blocks.push_back(to_json(b));
            // The usage here is an optional text, unlike the usage of the whole chat, which is a
            // record of its own.
            return tagged("Assistant", Json{{"blocks", std::move(blocks)},
                                            {"usage", optional_json(e.usage)},
                                            {"model", e.model},
                                            {"took_ms", optional_json(e.took_ms)}});
          },
          [](const SavedEntry::Error& e) { return tagged("Error", e.text); },
          [](const SavedEntry::Notice& e) { return tagged("Notice", e.text); },
      },
      entry.kind);
}

// Messages and usage are written by the client module's to_stored, whose output must stay readable
// by message_from_value and usage_from_value. A root that is not valid UTF-8 fails the whole
// conversion before any list is built.
Result<Json> to_json(const SavedChat& chat) {
  Result<Json> root = path_json(chat.root);
  if (!root.ok()) return root.error();
  Json history = Json::array();
  for (const client::Message& m : chat.history) history.push_back(client::to_stored(m));
  Json entries = Json::array();
  for (const SavedEntry& e : chat.entries) entries.push_back(to_json(e));
  Json todos = Json::array();
  for (const Todo& t : chat.todos) todos.push_back(to_json(t));
  Json j = Json::object();
  j["title"] = chat.title;
  j["root"] = std::move(*root);
  j["created"] = chat.created;
  j["history"] = std::move(history);
  j["entries"] = std::move(entries);
  j["context_file"] = optional_json(chat.context_file);
  j["usage"] = client::to_stored(chat.usage);
  j["context_tokens"] = chat.context_tokens;
  j["todos"] = std::move(todos);
  return j;
}

// The chat comes in as finished JSON and is copied into the file object, so the caller keeps its
// own. A failure can only come from the summary's root.
Result<std::string> chat_file_text(const Summary& summary, const Json& chat) {
  Result<Json> s = to_json(summary);
  if (!s.ok()) return s.error();
  Json file = Json::object();
  file["summary"] = std::move(*s);
  file["chat"] = chat;
  return to_compact(file);
}

// ---- readers ----

Result<Summary> summary_from_value(Json& value) {
  Summary s;
  // Every member is required, so an object without "updated" is refused with "missing field
  // `updated`". The order here is also the order of the array form.
  std::array fields = {count_field("id", s.id, Field::Absent::Required),
                       text_field("title", s.title),
                       value_field("root", s.root, read_path),
                       count_field("created", s.created, Field::Absent::Required),
                       count_field("updated", s.updated, Field::Absent::Required),
                       count_field("messages", s.messages, Field::Absent::Required)};
  ORV_TRY(read_record(value, {"struct Summary", "struct Summary with 6 elements"}, fields));
  return s;
}

Result<SavedState> saved_state_from_value(Json& value) {
  Result<Variant> v = read_variant(value, kStateNames);
  if (!v.ok()) return v.error();
  SavedState state;
  // "Interrupted" has index 3 and {"Failed": "timeout"} index 1, each becoming the enumerator with
  // that value.
  state.kind = static_cast<SavedState::Kind>(v->index);
  if (state.kind == SavedState::Kind::Done || state.kind == SavedState::Kind::Interrupted) {
    ORV_TRY(read_unit_variant(v->content));
    return state;
  }
  // Failed and Skipped must bring a text; the bare name "Failed" is refused with "invalid type:
  // unit variant, expected newtype variant".
  ORV_TRY(into(read_newtype_variant(v->content, read_text), state.text));
  return state;
}

Result<SavedDetail> saved_detail_from_value(Json& value) {
  Result<Variant> v = read_variant(value, kDetailNames);
  if (!v.ok()) return v.error();
  switch (v->index) {
    case 0: {
      SavedDetail::Text d;
      ORV_TRY(into(read_newtype_variant(v->content, read_text), d.text));
      return SavedDetail{std::move(d)};
    }
    case 1: {
      SavedDetail::Command d;
      std::array fields = {text_field("command", d.command), text_field("output", d.output)};
      ORV_TRY(read_struct_variant(v->content, fields));
      return SavedDetail{std::move(d)};
    }
    case 2: {
      SavedDetail::Diff d;
      auto size = [](Json& n) { return read_size(n); };
      std::array fields = {
          text_field("path", d.path), value_field("created", d.created, read_yes_no),
          value_field("added", d.added, size), value_field("removed", d.removed, size),
          list_field("lines", d.lines, diff_line)};
      ORV_TRY(read_struct_variant(v->content, fields));
      return SavedDetail{std::move(d)};
    }
    default: {
      auto todos = read_newtype_variant(
          v->content, [](Json& c) { return saved_chat::deserialize_list(c, todo_from_value); });
      if (!todos.ok()) return todos.error();
      return SavedDetail{SavedDetail::Todos{std::move(*todos)}};
    }
  }
}

// A Tool block goes on into saved_state_from_value and saved_detail_from_value, so their refusals
// surface here unchanged.
Result<SavedBlock> saved_block_from_value(Json& value) {
  Result<Variant> v = read_variant(value, kBlockNames);
  if (!v.ok()) return v.error();
  switch (v->index) {
    case 0: {
      SavedBlock::Text b;
      ORV_TRY(into(read_newtype_variant(v->content, read_text), b.text));
      return SavedBlock{std::move(b)};
    }
    case 1: {
      SavedBlock::Thinking b;
      std::array fields = {
          text_field("raw", b.raw),
          value_field("took_ms", b.took_ms, optional_count, Field::Absent::Default)};
      ORV_TRY(read_struct_variant(v->content, fields));
      return SavedBlock{std::move(b)};
    }
    default: {
      SavedBlock::Tool b;
      // state is the only nested value that must be there; done_label and detail may be absent or
      // null.
      std::array fields = {text_field("call_id", b.call_id),
                           text_field("name", b.name),
                           text_field("label", b.label),
                           optional_field("done_label", b.done_label, read_text),
                           value_field("state", b.state, saved_state_from_value),
                           optional_field("detail", b.detail, saved_detail_from_value)};
      ORV_TRY(read_struct_variant(v->content, fields));
      return SavedBlock{std::move(b)};
    }
  }
}

// An Assistant entry reads its blocks one by one through saved_block_from_value. Error and Notice
// share the same shape, a single text, and differ only in name.
Result<SavedEntry> saved_entry_from_value(Json& value) {
  Result<Variant> v = read_variant(value, kEntryNames);
  if (!v.ok()) return v.error();
  switch (v->index) {
    case 0: {
      SavedEntry::User e;
      std::array fields = {text_field("text", e.text), list_field("chips", e.chips, read_text),
                           list_field("images", e.images, image_pair)};
      ORV_TRY(read_struct_variant(v->content, fields));
      return SavedEntry{std::move(e)};
    }
    case 1: {
      SavedEntry::Assistant e;
      // usage and took_ms become none when absent or null, but blocks has to be present even if
      // the list is empty.
      std::array fields = {
          list_field("blocks", e.blocks, saved_block_from_value),
          optional_field("usage", e.usage, read_text), text_field("model", e.model),
          value_field("took_ms", e.took_ms, optional_count, Field::Absent::Default)};
      ORV_TRY(read_struct_variant(v->content, fields));
      return SavedEntry{std::move(e)};
    }
    case 2: {
      SavedEntry::Error e;
      ORV_TRY(into(read_newtype_variant(v->content, read_text), e.text));
      return SavedEntry{std::move(e)};
    }
    default: {
      SavedEntry::Notice e;
      ORV_TRY(into(read_newtype_variant(v->content, read_text), e.text));
      return SavedEntry{std::move(e)};
    }
  }
}

Result<SavedChat> saved_chat_from_value(Json& value) {
  SavedChat c;
  using A = Field::Absent;
  // Members marked Default or built by optional_field may be absent, and the record then keeps its
  // initial value. In the array form that helps only at the end: five elements are enough, but
  // with two the read passes over created and stops at history with "invalid length 3, expected
  // struct SavedChat with 9 elements".
  std::array fields = {text_field("title", c.title),
                       value_field("root", c.root, read_path),
                       count_field("created", c.created, A::Default),
                       list_field("history", c.history, message_from_value),
                       list_field("entries", c.entries, saved_entry_from_value),
                       optional_field("context_file", c.context_file, read_text),
                       value_field("usage", c.usage, usage_from_value, A::Default),
                       count_field("context_tokens", c.context_tokens, A::Default),
                       list_field("todos", c.todos, todo_from_value, A::Default)};
  // The element count in the text is written by hand and has to follow the length of the field
  // list.
  ORV_TRY(read_record(value, {"struct SavedChat", "struct SavedChat with 9 elements"}, fields));
  return c;
}

}  // namespace ai::store
