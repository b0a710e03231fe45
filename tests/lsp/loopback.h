// A language-server connection with no process behind it: what the client writes is
// collected from the transport's queue, and what the server says is handed to it
// directly.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lsp/server.h"

namespace lsp_test {

using lsp::Json;

// The JSON bodies of the frames in `bytes`; fails the test on a malformed frame.
inline std::vector<Json> decode_frames(const std::string& bytes) {
  std::vector<Json> messages;
  size_t at = 0;
  while (at < bytes.size()) {
    const std::string prefix = "Content-Length: ";
    EXPECT_EQ(bytes.compare(at, prefix.size(), prefix), 0) << bytes.substr(at);
    const size_t header_end = bytes.find("\r\n\r\n", at);
    if (header_end == std::string::npos) break;
    const size_t length = std::stoul(bytes.substr(at + prefix.size(), header_end - at));
    const size_t body = header_end + 4;
    EXPECT_LE(body + length, bytes.size());
    messages.push_back(Json::parse(bytes.substr(body, length)));
    at = body + length;
  }
  return messages;
}

inline lsp::ServerSpec test_spec() {
  return lsp::ServerSpec{"clangd", "clangd", "", {{"clangd", {}}}, std::nullopt};
}

// A server whose writes land in `outgoing`.
struct Loopback {
  explicit Loopback(lsp::ServerStatus status = lsp::ServerStatus::starting(),
                    std::filesystem::path root = "/work/my proj")
      : Loopback(gui::channel<lsp::transport::Outgoing>(), std::move(status), std::move(root)) {}

  // Everything written since the last call, one JSON value per message.
  std::vector<Json> written() { return decode_frames(written_bytes()); }
  // The same as the frames the writer thread would put on the wire.
  std::string written_bytes() {
    std::string bytes;
    while (auto message = outgoing.try_recv()) bytes += lsp::transport::encode_frame(*message);
    return bytes;
  }

  std::optional<lsp::ServerEvent> receive(const std::string& json) {
    return server->handle_message(lsp::transport::Incoming{Json::parse(json)});
  }

  // Answers the initialize request (id 1) with these capabilities.
  void make_ready(const std::string& capabilities = "{}") {
    auto init = server->send_request("initialize", Json::object());
    receive(R"({"jsonrpc":"2.0","id":)" + std::to_string(init.id) +
            R"(,"result":{"capabilities":)" + capabilities + "}}");
    auto reply = init.reply.try_take();
    EXPECT_TRUE(reply && reply->ok());
    server->handle_initialize_reply(*reply);
    written();
  }

  std::shared_ptr<lsp::transport::StderrLines> stderr_lines;
  gui::Receiver<lsp::transport::Outgoing> outgoing;
  std::unique_ptr<lsp::LanguageServer> server;

 private:
  Loopback(std::pair<gui::Sender<lsp::transport::Outgoing>, gui::Receiver<lsp::transport::Outgoing>>
               channel,
           lsp::ServerStatus status, std::filesystem::path root)
      : stderr_lines(std::make_shared<lsp::transport::StderrLines>()),
        outgoing(std::move(channel.second)),
        server(std::make_unique<lsp::LanguageServer>(
            test_spec(), std::move(root), std::move(status),
            lsp::transport::Transport(std::nullopt, std::move(channel.first), stderr_lines))) {}
};

}  // namespace lsp_test
