#include "ai/client/messages.h"

#include <array>

namespace ai::client {
namespace {

constexpr std::array<const char*, 5> kKindNames = {"System", "User", "UserImages", "Assistant",
                                                   "Tool"};

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The member `key` of an object, or an error naming what is missing.
Result<const Json*> required(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return err(std::string("missing field \"") + key + "\"");
  return &*it;
}

Result<std::string> required_string(const Json& object, const char* key) {
  Result<const Json*> v = required(object, key);
  if (!v.ok()) return v.error();
  if (!(*v)->is_string()) return err(std::string("\"") + key + "\" must be a string");
  return (*v)->get<std::string>();
}

Result<const Json*> required_array(const Json& object, const char* key) {
  Result<const Json*> v = required(object, key);
  if (v.ok() && !(*v)->is_array()) return err(std::string("\"") + key + "\" must be an array");
  return v;
}

Result<const Json*> object_body(const Json& value, const char* kind) {
  if (!value.is_object()) return err(std::string(kind) + " must be an object");
  return &value;
}

Result<uint64_t> token_count(const Json& object, const char* key) {
  Result<const Json*> v = required(object, key);
  if (!v.ok()) return v.error();
  if (!is_non_negative_integer(**v)) {
    return err(std::string("\"") + key + "\" must be a non-negative integer");
  }
  return (*v)->get<uint64_t>();
}

Result<Message> read_kind(const std::string& kind, const Json& body) {
  if (kind == "System" || kind == "User") {
    if (!body.is_string()) return err(kind + " must hold a string");
    std::string text = body.get<std::string>();
    return kind == "System" ? Message::system(std::move(text)) : Message::user(std::move(text));
  }
  ORV_TRY(object_body(body, kind.c_str()));
  if (kind == "UserImages") {
    Message::UserImages m;
    Result<std::string> text = required_string(body, "text");
    if (!text.ok()) return text.error();
    m.text = std::move(*text);
    Result<const Json*> images = required_array(body, "images");
    if (!images.ok()) return images.error();
    for (const Json& image : **images) {
      if (!image.is_string()) return err("images must be strings");
      m.images.emplace_back(image.get<std::string>());
    }
    return Message{std::move(m)};
  }
  if (kind == "Assistant") {
    Message::Assistant m;
    Result<std::string> content = required_string(body, "content");
    if (!content.ok()) return content.error();
    m.content = std::move(*content);
    Result<const Json*> calls = required_array(body, "tool_calls");
    if (!calls.ok()) return calls.error();
    for (const Json& c : **calls) {
      Result<ToolCall> call = tool_call_from_stored(c);
      if (!call.ok()) return call.error();
      m.tool_calls.push_back(std::move(*call));
    }
    Result<const Json*> details = required_array(body, "reasoning_details");
    if (!details.ok()) return details.error();
    m.reasoning_details.assign((*details)->begin(), (*details)->end());
    return Message{std::move(m)};
  }
  Message::Tool m;
  Result<std::string> call_id = required_string(body, "call_id");
  if (!call_id.ok()) return call_id.error();
  Result<std::string> content = required_string(body, "content");
  if (!content.ok()) return content.error();
  m.call_id = std::move(*call_id);
  m.content = std::move(*content);
  return Message{std::move(m)};
}

}  // namespace

Json tool_call_json(const ToolCall& call) {
  return Json{{"id", call.id},
              {"type", "function"},
              {"function", Json{{"name", call.name}, {"arguments", call.arguments}}}};
}

Json image_part_json(std::string_view image) {
  return Json{{"type", "image_url"}, {"image_url", Json{{"url", image}}}};
}

Json message_json(const Message& message) {
  return std::visit(
      Overloaded{
          [](const Message::System& m) {
            return Json{{"role", "system"}, {"content", m.text}};
          },
          [](const Message::User& m) {
            return Json{{"role", "user"}, {"content", m.text}};
          },
          [](const Message::UserImages& m) {
            Json parts = Json::array({Json{{"type", "text"}, {"text", m.text}}});
            for (const gui::SharedString& image : m.images) {
              parts.push_back(image_part_json(image.view()));
            }
            return Json{{"role", "user"}, {"content", std::move(parts)}};
          },
          [](const Message::Assistant& m) {
            Json j = Json{{"role", "assistant"}, {"content", m.content}};
            if (!m.reasoning_details.empty()) j["reasoning_details"] = m.reasoning_details;
            if (!m.tool_calls.empty()) {
              Json calls = Json::array();
              for (const ToolCall& c : m.tool_calls) calls.push_back(tool_call_json(c));
              j["tool_calls"] = std::move(calls);
            }
            return j;
          },
          [](const Message::Tool& m) {
            return Json{{"role", "tool"}, {"tool_call_id", m.call_id}, {"content", m.content}};
          },
      },
      message.kind);
}

Json to_stored(const ToolCall& call) {
  return Json{{"id", call.id}, {"name", call.name}, {"arguments", call.arguments}};
}

Json to_stored(const Usage& usage) {
  return Json{{"prompt_tokens", usage.prompt_tokens},
              {"completion_tokens", usage.completion_tokens},
              {"cost", usage.cost ? Json(*usage.cost) : Json(nullptr)}};
}

Json to_stored(const Message& message) {
  Json body = std::visit(Overloaded{
                             [](const Message::System& m) { return Json(m.text); },
                             [](const Message::User& m) { return Json(m.text); },
                             [](const Message::UserImages& m) {
                               Json images = Json::array();
                               for (const gui::SharedString& image : m.images)
                                 images.push_back(image.str());
                               return Json{{"text", m.text}, {"images", std::move(images)}};
                             },
                             [](const Message::Assistant& m) {
                               Json calls = Json::array();
                               for (const ToolCall& c : m.tool_calls) calls.push_back(to_stored(c));
                               return Json{{"content", m.content},
                                           {"tool_calls", std::move(calls)},
                                           {"reasoning_details", Json(m.reasoning_details)}};
                             },
                             [](const Message::Tool& m) {
                               return Json{{"call_id", m.call_id}, {"content", m.content}};
                             },
                         },
                         message.kind);
  Json j = Json::object();
  j[kKindNames[message.kind.index()]] = std::move(body);
  return j;
}

Result<ToolCall> tool_call_from_stored(const Json& value) {
  ORV_TRY(object_body(value, "a tool call"));
  ToolCall call;
  for (auto [key, field] : {std::pair{"id", &call.id}, std::pair{"name", &call.name},
                            std::pair{"arguments", &call.arguments}}) {
    Result<std::string> text = required_string(value, key);
    if (!text.ok()) return text.error();
    *field = std::move(*text);
  }
  return call;
}

Result<Usage> usage_from_stored(const Json& value) {
  ORV_TRY(object_body(value, "usage"));
  Usage usage;
  Result<uint64_t> prompt = token_count(value, "prompt_tokens");
  if (!prompt.ok()) return prompt.error();
  Result<uint64_t> completion = token_count(value, "completion_tokens");
  if (!completion.ok()) return completion.error();
  usage.prompt_tokens = *prompt;
  usage.completion_tokens = *completion;
  const Json& cost = member(value, "cost");
  if (cost.is_number()) {
    usage.cost = cost.get<double>();
  } else if (!cost.is_null()) {
    return err("\"cost\" must be a number");
  }
  return usage;
}

Result<Message> message_from_stored(const Json& value) {
  if (!value.is_object() || value.size() != 1) {
    return err("a message must be an object with one kind");
  }
  const std::string& kind = value.begin().key();
  for (const char* name : kKindNames) {
    if (kind == name) return read_kind(kind, value.begin().value());
  }
  return err("unknown message kind \"" + kind + "\"");
}

}  // namespace ai::client
