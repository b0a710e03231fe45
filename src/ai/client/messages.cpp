/*
 * Writes conversation values as JSON in two shapes. message_json gives the request shape, with a
 * "role" key and optional parts left out when empty; to_stored gives the chat file shape, one
 * object whose single key names the kind. Both visit the message's variant with one lambda per
 * kind, so adding a kind fails to compile until both handle it.
 */
#include "ai/client/messages.h"

#include <array>

namespace ai::client {
namespace {

// Indexed by the variant's index, so the order must match the alternatives of Message::kind. These
// names are keys in stored chats; changing one changes the file format.
constexpr std::array<const char*, 5> kKindNames = {"System", "User", "UserImages", "Assistant",
                                                   "Tool"};

// Joins several lambdas into one callable, so that std::visit picks the lambda whose parameter
// matches the kind held.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

Json tool_call_json(const ToolCall& call) {
  // The arguments stay a JSON string and are not parsed, so the model's text goes back exactly as
  // it wrote it, even when it is not valid JSON.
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
            // Content becomes an array of parts here: the text first, then one part per image in
            // order.
            Json parts = Json::array({Json{{"type", "text"}, {"text", m.text}}});
            for (const gui::SharedString& image : m.images) {
              parts.push_back(image_part_json(image.view()));
            }
            return Json{{"role", "user"}, {"content", std::move(parts)}};
          },
          [](const Message::Assistant& m) {
            Json j = Json{{"role", "assistant"}, {"content", m.content}};
            // Reasoning items and tool calls are sent when there are some; an ordinary reply has
            // just role and content.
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
  // A missing cost is written as null, which keeps it apart from a reported cost of 0.
  return Json{{"prompt_tokens", usage.prompt_tokens},
              {"completion_tokens", usage.completion_tokens},
              {"cost", usage.cost ? Json(*usage.cost) : Json(nullptr)}};
}

// System and user messages store their bare text, as in {"User": "hi"}; the other kinds store an
// object.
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
                               // Unlike the request shape, the stored reply keeps empty lists, so
                               // its keys are the same for every message.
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

}  // namespace ai::client
