// A language-server entity with no process behind it, for the editor's tests: what the
// editor writes is read back from the connection's queue, and what the server says is
// handed to the entity directly.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui/app.h"
#include "lsp/loopback.h"
#include "lsp/server.h"
#include "lsp/uri.h"

namespace editor_test {

using lsp::Json;

inline const std::filesystem::path kFile = "/project/main.cpp";

// A ready server entity whose writes are collected and whose messages the test makes.
struct LoopServer {
  LoopServer(gui::App& app, const std::string& capabilities = R"({"hoverProvider":true})")
      : app(app) {
    auto channel = gui::channel<lsp::transport::Outgoing>();
    gui::Sender<lsp::transport::Outgoing> sender = std::move(channel.first);
    outgoing = std::move(channel.second);
    entity = app.create<lsp::LanguageServer>([&](gui::Context<lsp::LanguageServer>&) {
      return lsp::LanguageServer(
          lsp_test::test_spec(), "/project", lsp::ServerStatus::starting(),
          lsp::transport::Transport(std::nullopt, std::move(sender),
                                    std::make_shared<lsp::transport::StderrLines>()));
    });
    auto init = entity.update(app, [](lsp::LanguageServer& s, auto&) {
      return s.send_request("initialize", Json::object());
    });
    receive(R"({"jsonrpc":"2.0","id":)" + std::to_string(init.id) +
            R"(,"result":{"capabilities":)" + capabilities + "}}");
    auto reply = init.reply.try_take();
    entity.update(app, [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& cx) {
      cx.emit(s.handle_initialize_reply(*reply));
    });
    written();
  }

  // Everything written since the last call.
  std::vector<Json> written() {
    std::string bytes;
    while (auto message = outgoing.try_recv()) bytes += lsp::transport::encode_frame(*message);
    return lsp_test::decode_frames(bytes);
  }
  // The methods of what was written since the last call.
  std::vector<std::string> methods() {
    std::vector<std::string> out;
    for (const Json& m : written()) out.push_back(m.value("method", ""));
    return out;
  }

  // One message from the server, applied and announced as the message task does.
  void receive(const std::string& json) {
    entity.update(app, [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& cx) {
      if (auto event = s.handle_message(lsp::transport::Incoming{Json::parse(json)})) {
        cx.emit(std::move(*event));
        cx.notify();
      }
    });
    app.run_until_parked();
  }

  void publish(const std::filesystem::path& path, const std::string& diagnostics) {
    receive(R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":")" +
            lsp::path_to_uri(path) + R"(","diagnostics":)" + diagnostics + "}}");
  }

  void answer(const Json& id, const std::string& result) {
    receive(R"({"jsonrpc":"2.0","id":)" + id.dump() + R"(,"result":)" + result + "}");
  }

  gui::App& app;
  gui::Receiver<lsp::transport::Outgoing> outgoing;
  gui::Entity<lsp::LanguageServer> entity;
};

inline std::string diagnostic(int line, int start, int end, const std::string& message,
                              int severity = 1) {
  return R"({"range":{"start":{"line":)" + std::to_string(line) + R"(,"character":)" +
         std::to_string(start) + R"(},"end":{"line":)" + std::to_string(line) + R"(,"character":)" +
         std::to_string(end) + R"(}},"severity":)" + std::to_string(severity) + R"(,"message":")" +
         message + R"("})";
}

}  // namespace editor_test
