// One language-server connection: the client side of JSON-RPC over a `Transport`. It
// starts the server and runs the initialize handshake, numbers requests and hands each
// reply to the request that waits for it, answers the server's own requests, mirrors
// the open documents (always by whole text), keeps the published diagnostics, progress
// and health, and builds every feature request the editor makes. All of it runs on
// one thread (the UI thread, inside updates of the server entity); replies travel to
// their waiters through one-slot channels, so no thread blocks while one is out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/channel.h"
#include "gui/entity.h"
#include "gui/executor.h"
#include "gui/forward.h"
#include "lsp/capabilities.h"
#include "lsp/completion.h"
#include "lsp/diagnostic.h"
#include "lsp/file_watch.h"
#include "lsp/json.h"
#include "lsp/navigation.h"
#include "lsp/position.h"
#include "lsp/project_code.h"
#include "lsp/server_spec.h"
#include "lsp/transport.h"

namespace lsp {

// The error every outstanding request gets when the connection ends.
inline constexpr std::string_view kServerStopped = "The language server stopped.";
// The error of a rename, format or resolve whose document changed before the answer.
inline constexpr std::string_view kDocumentChanged =
    "The file changed before the language server answered.";

// Where a server connection stands; the text of Failed and Exited is shown to the user.
struct ServerStatus {
  enum class Kind { Starting, Ready, Failed, Exited };
  Kind kind = Kind::Starting;
  std::string text;
  bool operator==(const ServerStatus&) const = default;

  static ServerStatus starting() { return {Kind::Starting, {}}; }
  static ServerStatus ready() { return {Kind::Ready, {}}; }
  static ServerStatus failed(std::string text) { return {Kind::Failed, std::move(text)}; }
  static ServerStatus exited(std::string text) { return {Kind::Exited, std::move(text)}; }
  bool is_ready() const { return kind == Kind::Ready; }
};

// What a server tells its subscribers after a change: the server as a whole changed,
// or the diagnostics of one document were published.
struct ServerEvent {
  enum class Kind { Changed, DiagnosticsChanged };
  Kind kind = Kind::Changed;
  std::filesystem::path path;  // DiagnosticsChanged only
  // DiagnosticsChanged only: the server published again what it had published for the
  // document. Servers do so after every parse; a listener then has nothing to draw.
  bool repeated = false;
  bool operator==(const ServerEvent&) const = default;

  static ServerEvent changed() { return {Kind::Changed, {}}; }
  static ServerEvent diagnostics_changed(std::filesystem::path path, bool repeated = false) {
    return {Kind::DiagnosticsChanged, std::move(path), repeated};
  }
};

// A request on its way: its id and its one reply, which goes without an answer when
// the connection ends (read that as `kServerStopped`).
struct PendingReply {
  int64_t id = 0;
  gui::Reply<ReplyResult> reply;
};

// A request whose answer is only good for the document as it was when it was asked:
// the document and the text it had then (a stamp that every open and change renews).
struct DocumentRequest {
  PendingReply pending;
  std::filesystem::path path;
  std::optional<uint64_t> text_stamp;
};

class LanguageServer;

// What starting a server gives: the server value, and when its process runs, the
// channel of its messages and the initialize request waiting for its answer.
struct Launch;

// What looking up and spawning a server's program gave: the running process, or the
// failed status's sentence and whether it was for want of any of the programs.
struct ProgramStart {
  Result<transport::SpawnedServer> process;
  bool program_missing = false;
  // What the server is told of the project's code (`project_code.h`).
  ServerSettings settings = {};
};

// The client side of one running server connection. As an entity it emits a
// `ServerEvent` (and notifies) after every change its server causes.
class LanguageServer : public gui::EventEmitter<ServerEvent> {
 public:
  LanguageServer(ServerSpec descriptor, std::filesystem::path root, ServerStatus status,
                 std::optional<transport::Transport> transport);
  LanguageServer(LanguageServer&& other) noexcept;
  LanguageServer& operator=(LanguageServer&&) = delete;
  LanguageServer(const LanguageServer&) = delete;
  // Writes "shutdown" and "exit" to a ready server, then ends its process.
  ~LanguageServer();

  // Finds the first installed command of the descriptor and starts it in `root`, with the
  // settings that keep the project's code off unless the user trusts it there (asking
  // first). It may wait seconds on the search path (the login shell's PATH) or on the
  // user, so any thread but the UI's.
  static ProgramStart spawn_program(const ServerSpec& descriptor,
                                    const std::filesystem::path& root);
  // The program spawned on the calling thread and the initialize request sent. Never
  // fails: failures become a Failed status.
  static Launch launch(const ServerSpec& descriptor, const std::filesystem::path& root);
  // Inside the creation of the server's entity: a server that is Starting and still
  // launching, whose program is spawned on the background pool. Back on the UI thread
  // it connects with the two tasks that feed it (one applies the server's messages in
  // order, one the initialize answer), or takes the Failed status; either way it emits.
  static LanguageServer start(const ServerSpec& descriptor, const std::filesystem::path& root,
                              gui::Context<LanguageServer>& cx);

  // The only ways a message reaches the server. Requests are written at once whatever
  // the status, once the program runs (feature requests wait for Ready anyway);
  // notifications wait while Starting and are dropped after a failure.
  PendingReply send_request(std::string_view method, Json params);
  // A slot's document text fills its place in the message on the writer thread.
  void send_notification(std::string_view method, Json params,
                         std::optional<transport::TextSlot> slot = std::nullopt);

  // Applies one item from the server: a reply, notification or request, or the end
  // marker. Returns the event to emit, if any.
  std::optional<ServerEvent> handle_message(transport::Incoming item);
  // `handle_message`, then emits its event with a redraw request; a repeated publish,
  // which changes nothing drawn, asks for no redraw.
  void receive(transport::Incoming item, gui::Context<LanguageServer>& cx);
  // Applies the answer to the initialize request: Ready with the server's capabilities
  // (sending "initialized" and everything held back), or Failed with the error.
  ServerEvent handle_initialize_reply(const ReplyResult& reply);

  // Document synchronisation, always by whole text; versions count from 1 per open.
  // Opens are counted per document: a second open of an open document sends nothing,
  // and only the close that balances the first open sends "textDocument/didClose".
  // The buffer is cloned (chunks shared), never joined on this thread; the text as it
  // is now is what the server gets, whatever edits follow.
  void did_open(const std::filesystem::path& path, std::string_view language_id,
                const text::Buffer& text);
  void did_change(const std::filesystem::path& path, const text::Buffer& text);
  // A text not held in a buffer.
  void did_open(const std::filesystem::path& path, std::string_view language_id,
                std::string_view text);
  void did_change(const std::filesystem::path& path, std::string_view text);
  void did_save(const std::filesystem::path& path);
  void did_close(const std::filesystem::path& path);
  // Tells the server of files the program changed on disk: those its registered
  // watchers ask for, or all of them when it registered none (the caller picks the
  // files of its languages then). Sends nothing when none is left.
  void did_change_watched_files(const std::vector<FileChange>& changes);
  // The server registered file watchers.
  bool watches_files() const { return !file_watchers_.empty(); }

  // Feature requests. Each is refused at once with a sentence when the server isn't
  // ready or didn't announce the feature; hover without either sends nothing and
  // gives none.
  std::optional<PendingReply> hover(const std::filesystem::path& path, uint32_t line,
                                    Utf16Column character);
  // Cancels the completion request still out, if any, before sending the new one.
  Result<PendingReply> request_completion(const std::filesystem::path& path, uint32_t line,
                                          Utf16Column character, std::optional<char32_t> trigger);
  Result<DocumentRequest> resolve_completion(const std::filesystem::path& path, const Json& item);
  Result<PendingReply> definition(const std::filesystem::path& path, uint32_t line,
                                  Utf16Column character);
  Result<PendingReply> references(const std::filesystem::path& path, uint32_t line,
                                  Utf16Column character);
  Result<DocumentRequest> rename(const std::filesystem::path& path, uint32_t line,
                                 Utf16Column character, std::string_view new_name);
  Result<DocumentRequest> format(const std::filesystem::path& path, uint64_t tab_size,
                                 bool insert_spaces);
  // The request shared by the position requests: "textDocument", "position", then the
  // entries of `extra`.
  PendingReply position_request(std::string_view method, const std::filesystem::path& path,
                                uint32_t line, Utf16Column character, const Json& extra = Json());

  // The same requests as tasks whose answers are read on the background pool. The
  // answer to a rename, format or resolve whose document changed meanwhile is the error
  // `kDocumentChanged`; the caller flushes its own unsent edits before asking.
  gui::Task<Result<std::optional<std::string>>> hover(const std::filesystem::path& path,
                                                      uint32_t line, Utf16Column character,
                                                      gui::Context<LanguageServer>& cx);
  Result<gui::Task<Result<CompletionList>>> request_completion(const std::filesystem::path& path,
                                                               uint32_t line, Utf16Column character,
                                                               std::optional<char32_t> trigger,
                                                               gui::Context<LanguageServer>& cx);
  Result<gui::Task<Result<CompletionItem>>> resolve_completion(const std::filesystem::path& path,
                                                               const Json& item,
                                                               gui::Context<LanguageServer>& cx);
  Result<gui::Task<Result<std::vector<Location>>>> definition(const std::filesystem::path& path,
                                                              uint32_t line, Utf16Column character,
                                                              gui::Context<LanguageServer>& cx);
  Result<gui::Task<Result<std::vector<Location>>>> references(const std::filesystem::path& path,
                                                              uint32_t line, Utf16Column character,
                                                              gui::Context<LanguageServer>& cx);
  Result<gui::Task<Result<WorkspaceEdit>>> rename(const std::filesystem::path& path, uint32_t line,
                                                  Utf16Column character, std::string_view new_name,
                                                  gui::Context<LanguageServer>& cx);
  Result<gui::Task<Result<std::vector<TextEdit>>>> format(const std::filesystem::path& path,
                                                          uint64_t tab_size, bool insert_spaces,
                                                          gui::Context<LanguageServer>& cx);

  const ServerSpec& descriptor() const { return descriptor_; }
  const std::filesystem::path& root() const { return root_; }
  const ServerStatus& status() const { return status_; }
  const ServerCapabilities& capabilities() const { return capabilities_; }
  const std::map<std::filesystem::path, std::vector<Diagnostic>>& diagnostics() const {
    return diagnostics_;
  }
  // The diagnostics last published for `path`; empty when there are none.
  const std::vector<Diagnostic>& diagnostics_for(const std::filesystem::path& path) const;
  // How many times the server has published on each file since it started, those that
  // repeated what it had said included.
  const std::map<std::filesystem::path, size_t>& publishes() const { return publishes_; }
  const std::map<std::string, std::string>& progress() const { return progress_; }
  const std::optional<std::string>& status_message() const { return status_message_; }
  bool quiescent() const { return quiescent_; }
  // The server's process ran and has ended (it quit or was killed): it was reaped and
  // its diagnostics dropped, and starting it anew may help.
  bool process_ended() const { return process_ended_; }
  // Its program is still being looked up and spawned: it has no transport yet.
  bool launching() const { return launching_; }
  // None of the descriptor's programs was found when it was started.
  bool program_missing() const { return program_missing_; }
  // What a ready server is busy with: one of its progress texts, else "Loading" for
  // rust-analyzer until it reports itself quiescent; none for any other state.
  std::optional<std::string> progress_text() const;
  // The version of an open document; none when it isn't open.
  std::optional<int64_t> document_version(const std::filesystem::path& path) const;
  // True when the document was changed, closed or reopened since the request was
  // made. Edits the editor hasn't sent yet are not seen: it flushes them first.
  bool is_stale(const DocumentRequest& request) const;
  const transport::Transport* transport() const { return transport_ ? &*transport_ : nullptr; }

 private:
  // The process of a started program, with the initialize request sent to it.
  struct Connection {
    gui::Receiver<transport::Incoming> incoming;
    PendingReply initialize;
  };
  static gui::Task<> launch_in_background(ServerSpec descriptor, std::filesystem::path root,
                                          gui::WeakEntity<LanguageServer> self, gui::App& app);
  // Takes the started program, or its failure (which ends what waited for it).
  std::optional<Connection> connect(ProgramStart started);
  void connect(ProgramStart started, gui::Context<LanguageServer>& cx);
  void write(Json message);
  void write(transport::Outgoing message);
  std::optional<uint64_t> text_stamp(const std::filesystem::path& path) const;
  DocumentRequest document_request(PendingReply pending, const std::filesystem::path& path) const;
  std::optional<ServerEvent> handle_end();
  void handle_reply(int64_t id, const Json& message);
  std::optional<ServerEvent> handle_notification(const std::string& method, const Json& params);
  void handle_server_request(const Json& id, const std::string& method, const Json& params);
  void update_health(const Json& params);
  void update_progress(const Json& params);
  std::string refusal(std::string_view sentence) const;

  ServerSpec descriptor_;
  std::filesystem::path root_;
  ServerStatus status_;
  ServerCapabilities capabilities_;
  int64_t next_id_ = 1;
  std::map<int64_t, gui::ReplySender<ReplyResult>> pending_;
  std::vector<transport::Outgoing> queued_;
  // An open document: its protocol version, the stamp of the text the server has, and
  // how many editors opened it.
  struct OpenDocument {
    int64_t version = 1;
    uint64_t text_stamp = 0;
    size_t opens = 1;
  };
  std::map<std::filesystem::path, OpenDocument> documents_;
  uint64_t next_text_stamp_ = 1;
  std::map<std::filesystem::path, std::vector<Diagnostic>> diagnostics_;
  // How often the server has published on each file, alike or not: its first word on one
  // is news even when empty.
  std::map<std::filesystem::path, size_t> publishes_;
  std::map<std::string, std::string> progress_;
  std::optional<std::string> status_message_;
  bool quiescent_ = false;
  bool process_ended_ = false;
  bool launching_ = false;
  bool program_missing_ = false;
  ServerSettings settings_;
  std::optional<int64_t> completion_request_;
  FileWatchers file_watchers_;
  gui::Task<> message_task_;
  // Last, so that it goes first: the process ends before the waiters are dropped.
  std::optional<transport::Transport> transport_;
};

struct Launch {
  LanguageServer server;
  std::optional<gui::Receiver<transport::Incoming>> incoming;
  std::optional<PendingReply> initialize;
};

}  // namespace lsp
