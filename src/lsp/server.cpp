/*
 * Runs one language server: starts its program, performs the initialize handshake, keeps its view
 * of open documents current and routes messages both ways. start() spawns on the background pool,
 * then connect() sends initialize and starts the pump that feeds incoming messages to receive()
 * and handle_message(). Replies find their waiter in pending_ by id, and notifications sent before
 * the server is ready wait in queued_. The overloads taking a Context wrap the plain ones, adding
 * tasks that wait for a reply and read it in the background. When the connection ends, waiting
 * requests are released and diagnostics and progress are dropped.
 */
#include "lsp/server.h"

#include <unistd.h>

#include "gui/app.h"
#include "lsp/messages.h"
#include "lsp/uri.h"
#include "platform/tool_lookup.h"
#include "text/unicode.h"

namespace lsp {
namespace {

// Server requests answered with null: the client takes note and has nothing to say.
bool answered_with_null(std::string_view method) {
  // Names are compared whole. A request that isn't listed here or handled by name in
  // handle_server_request gets the "isn't supported" error.
  static constexpr std::string_view kMethods[] = {
      "client/registerCapability",        "client/unregisterCapability",
      "window/showMessageRequest",        "window/workDoneProgress/create",
      "workspace/semanticTokens/refresh", "workspace/codeLens/refresh",
      "workspace/inlayHint/refresh",      "workspace/diagnostic/refresh",
  };
  for (std::string_view m : kMethods)
    if (m == method) return true;
  return false;
}

// Replaces only the first "{}"; a sentence without one comes back unchanged.
std::string fill(std::string_view sentence, std::string_view value) {
  std::string text(sentence);
  const size_t at = text.find("{}");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// What the pump and its timer share: the pacer of progress runs and the timer set for the
// next waiting one.
struct Pacing {
  // Both the pump and the timer's callback hold the Pacing through a shared_ptr, so it lives as
  // long as either of them needs it.
  transport::ProgressPacer pacer;
  // Set exactly while a callback is outstanding during the pump's run; arm() relies on this to
  // keep to one timer.
  std::optional<gui::ForegroundExecutor::TimerId> timer;
};

// Applies `items` in one update; false when the server is gone.
bool apply(std::vector<transport::Incoming> items, const gui::WeakEntity<LanguageServer>& self,
           gui::App& app) {
  // Runs even for an empty batch, as when the pacer holds a message back, so the pump still learns
  // that the server is gone.
  return self.update(app, [&](LanguageServer& server, gui::Context<LanguageServer>& cx) {
    for (transport::Incoming& item : items) server.receive(std::move(item), cx);
  });
}

// Sets the timer for the next waiting progress run, unless one is set.
void arm(const std::shared_ptr<Pacing>& pacing, gui::WeakEntity<LanguageServer> self,
         gui::App& app) {
  const std::optional<gui::Instant> due = pacing->pacer.next_due();
  if (!due || pacing->timer) return;
  pacing->timer = app.foreground().schedule(*due, [pacing, self, &app] {
    // Cleared first, because arm() below does nothing while a timer is set and later runs would
    // then wait with nothing to wake them.
    pacing->timer.reset();
    apply(pacing->pacer.take_due(app.foreground().now()), self, app);
    arm(pacing, self, app);
  });
}

// Applies the server's messages in order, until the end marker; a progress run may wait
// for its pace (ProgressPacer).
gui::Task<> pump_messages(gui::Receiver<transport::Incoming> incoming,
                          gui::WeakEntity<LanguageServer> self, gui::App& app) {
  auto pacing = std::make_shared<Pacing>();
  for (;;) {
    auto next = incoming.recv();
    std::optional<transport::Incoming> item = co_await next;
    // No item means the channel closed without an end marker.
    if (!item) co_return;
    const bool end = item->is_end();
    // Waiting progress runs are thrown away at the end, so none can show up after handle_end has
    // cleared the progress. The marker itself still goes through admit and apply, since
    // handle_message is what turns it into handle_end.
    if (end) {
      if (pacing->timer) app.foreground().cancel(*pacing->timer);
      pacing->pacer.clear();
    }
    const bool alive =
        apply(pacing->pacer.admit(std::move(*item), app.foreground().now()), self, app);
    if (!alive || end) co_return;
    arm(pacing, self, app);
  }
}

// Coroutines here keep each co_await alone in its statement, on a named object: GCC 12
// mishandles temporaries that live across a suspension inside one full expression.

ReplyResult answer_or_stopped(std::optional<ReplyResult> answer) {
  if (answer) return std::move(*answer);
  return err(std::string(kServerStopped));
}

// Reads an answer on the background pool.
template <class R>
gui::Task<Result<R>> read_in_background(gui::App& app, ReplyResult answer,
                                        Result<R> (*read)(const ReplyResult&)) {
  // The answer is moved into the job, so the pool thread owns what it reads and shares nothing
  // with the server.
  auto job = app.background([answer = std::move(answer), read] { return read(answer); });
  Result<R> result = co_await job;
  co_return result;
}

gui::Task<> await_initialize(gui::Reply<ReplyResult> reply, gui::WeakEntity<LanguageServer> self,
                             gui::App& app) {
  std::optional<ReplyResult> got = co_await reply;
  const ReplyResult answer = answer_or_stopped(std::move(got));
  // Does nothing if the server has been dropped meanwhile.
  self.update(app, [&](LanguageServer& server, gui::Context<LanguageServer>& cx) {
    cx.emit(server.handle_initialize_reply(answer));
    cx.notify();
  });
}

// Waits for a reply and reads it on the background pool.
template <class R>
gui::Task<Result<R>> read_reply(gui::Reply<ReplyResult> reply, gui::App& app,
                                Result<R> (*read)(const ReplyResult&)) {
  std::optional<ReplyResult> got = co_await reply;
  auto reading = read_in_background(app, answer_or_stopped(std::move(got)), read);
  Result<R> result = co_await reading;
  co_return result;
}

// The same for an answer that only fits the document as it was when asked.
template <class R>
gui::Task<Result<R>> read_document_reply(DocumentRequest request,
                                         gui::WeakEntity<LanguageServer> self, gui::App& app,
                                         Result<R> (*read)(const ReplyResult&)) {
  std::optional<ReplyResult> got = co_await request.pending.reply;
  // Checked after the wait, because the user may have typed while the server worked. The result
  // has three cases: none when the server is gone, true when the text changed and false when the
  // answer still fits.
  auto stale = self.update(app, [&](LanguageServer& server, gui::Context<LanguageServer>&) {
    return server.is_stale(request);
  });
  if (!stale) co_return Result<R>(err(std::string(kServerStopped)));
  if (*stale) co_return Result<R>(err(std::string(kDocumentChanged)));
  auto reading = read_in_background(app, answer_or_stopped(std::move(got)), read);
  Result<R> result = co_await reading;
  co_return result;
}

// A task that finishes at once with no text, so hover() has the same return type whether or not
// the server can answer.
gui::Task<Result<std::optional<std::string>>> no_hover() {
  co_return std::optional<std::string>();
}

}  // namespace

LanguageServer::LanguageServer(ServerSpec descriptor, std::filesystem::path root,
                               ServerStatus status, std::optional<transport::Transport> transport)
    : descriptor_(std::move(descriptor)),
      root_(std::move(root)),
      status_(std::move(status)),
      transport_(std::move(transport)) {}

// transport_ is exchanged for an empty value because a moved-from optional still counts as set:
// the old object's destructor could then write shutdown and exit to a connection it no longer
// owns. A field added to the class has to be added here too, or a move loses its value.
LanguageServer::LanguageServer(LanguageServer&& other) noexcept
    : descriptor_(std::move(other.descriptor_)),
      root_(std::move(other.root_)),
      status_(std::move(other.status_)),
      capabilities_(std::move(other.capabilities_)),
      next_id_(other.next_id_),
      pending_(std::move(other.pending_)),
      queued_(std::move(other.queued_)),
      documents_(std::move(other.documents_)),
      next_text_stamp_(other.next_text_stamp_),
      diagnostics_(std::move(other.diagnostics_)),
      publishes_(std::move(other.publishes_)),
      progress_(std::move(other.progress_)),
      status_message_(std::move(other.status_message_)),
      quiescent_(other.quiescent_),
      process_ended_(other.process_ended_),
      launching_(other.launching_),
      program_missing_(other.program_missing_),
      settings_(std::move(other.settings_)),
      completion_request_(other.completion_request_),
      file_watchers_(std::move(other.file_watchers_)),
      message_task_(std::move(other.message_task_)),
      transport_(std::exchange(other.transport_, std::nullopt)) {}

// Shutdown and exit go out only to a server that finished its handshake, and no reply is awaited.
// The transport is released explicitly after both were handed to it and before the other members
// are destroyed.
LanguageServer::~LanguageServer() {
  if (status_.is_ready() && transport_) {
    write(shutdown_message());
    write(exit_message());
  }
  transport_.reset();
}

// The first command whose program is found decides the outcome: a failure in its settings or its
// spawn is returned without trying the next command. It needs no LanguageServer object, so
// launch_in_background can run it on a pool thread.
ProgramStart LanguageServer::spawn_program(const ServerSpec& descriptor,
                                           const std::filesystem::path& root) {
  for (const ServerCommand& command : descriptor.commands) {
    auto program = platform::find_executable(command.command);
    if (!program) continue;
    // Asked only of a server that is there to run it.
    ServerSettings settings = settings_for(descriptor, root);
    if (settings.failure) return ProgramStart{err(*settings.failure), false, settings};
    auto spawned = transport::spawn(*program, command.args, root, platform::extended_path_env());
    if (!spawned) return ProgramStart{err("couldn't start: " + spawned.message()), false, settings};
    return ProgramStart{std::move(spawned).value(), false, std::move(settings)};
  }
  // Reached when none of the commands was found. The message names the first one, or the server
  // itself if it lists none, and the flag tells a missing program from one that failed to start.
  const std::string first =
      descriptor.commands.empty() ? descriptor.name : descriptor.commands.front().command;
  return ProgramStart{err(first + " isn't installed"), true};
}

// Starts the server on the calling thread and, unlike start(), runs no pump: the caller gets the
// incoming channel and the initialize reply and has to drive both. After a failed start both are
// empty and the server's status holds the reason.
Launch LanguageServer::launch(const ServerSpec& descriptor, const std::filesystem::path& root) {
  Launch launched{LanguageServer(descriptor, root, ServerStatus::starting(), std::nullopt),
                  std::nullopt, std::nullopt};
  if (auto connection = launched.server.connect(spawn_program(descriptor, root))) {
    launched.incoming = std::move(connection->incoming);
    launched.initialize = std::move(connection->initialize);
  }
  return launched;
}

// Returns at once with a server in the Starting state. Documents may be opened on it right away,
// since their notifications are queued until the handshake is done.
LanguageServer LanguageServer::start(const ServerSpec& descriptor,
                                     const std::filesystem::path& root,
                                     gui::Context<LanguageServer>& cx) {
  LanguageServer server(descriptor, root, ServerStatus::starting(), std::nullopt);
  server.launching_ = true;
  auto task = launch_in_background(descriptor, root, cx.weak_self(), cx.app());
  task.start();
  std::move(task).detach();
  return server;
}

gui::Task<> LanguageServer::launch_in_background(ServerSpec descriptor, std::filesystem::path root,
                                                 gui::WeakEntity<LanguageServer> self,
                                                 gui::App& app) {
  // Finding the program, asking about the project's code and spawning can all take time, so they
  // run off the UI thread. The job owns copies of its inputs.
  auto job = app.background([descriptor = std::move(descriptor), root = std::move(root)] {
    return spawn_program(descriptor, root);
  });
  ProgramStart started = co_await job;
  // A server dropped meanwhile leaves `started` here: its process ends with it.
  self.update(app, [&](LanguageServer& server, gui::Context<LanguageServer>& cx) {
    // Connected before the event goes out, so listeners already see the new status.
    server.connect(std::move(started), cx);
    cx.emit(ServerEvent::changed());
    cx.notify();
  });
}

std::optional<LanguageServer::Connection> LanguageServer::connect(ProgramStart started) {
  launching_ = false;
  program_missing_ = started.program_missing;
  if (!started.process) {
    status_ = ServerStatus::failed(started.process.message());
    // Destroying the senders wakes the tasks that wait on them. The queued notifications have
    // nobody left to go to.
    pending_.clear();
    queued_.clear();
    return std::nullopt;
  }
  // The transport has to be in place before send_request, because write() drops messages without
  // one. The settings come first as well, since the initialize params take their options from
  // them.
  transport_ = std::move(started.process->transport);
  settings_ = std::move(started.settings);
  PendingReply initialize = send_request(
      "initialize", initialize_params(root_, ::getpid(), settings_.initialization_options));
  return Connection{std::move(started.process->incoming), std::move(initialize)};
}

void LanguageServer::connect(ProgramStart started, gui::Context<LanguageServer>& cx) {
  auto connection = connect(std::move(started));
  if (!connection) return;
  // The initialize reply arrives through this pump like any other message, so the wait below
  // depends on it. The pump is kept as a member, while the wait is detached and ends by itself.
  message_task_ = pump_messages(std::move(connection->incoming), cx.weak_self(), cx.app());
  message_task_.start();
  auto task = await_initialize(std::move(connection->initialize.reply), cx.weak_self(), cx.app());
  task.start();
  std::move(task).detach();
}

gui::Task<Result<std::optional<std::string>>> LanguageServer::hover(
    const std::filesystem::path& path, uint32_t line, Utf16Column character,
    gui::Context<LanguageServer>& cx) {
  auto pending = hover(path, line, character);
  // Other requests return an error here; a hover that can't be asked simply shows nothing.
  if (!pending) return no_hover();
  return read_reply(std::move(pending->reply), cx.app(), &read_hover_reply);
}

Result<gui::Task<Result<CompletionList>>> LanguageServer::request_completion(
    const std::filesystem::path& path, uint32_t line, Utf16Column character,
    std::optional<char32_t> trigger, gui::Context<LanguageServer>& cx) {
  auto pending = request_completion(path, line, character, trigger);
  // A refusal comes back at once as an error, so a task exists only for a request that was really
  // sent.
  if (!pending) return pending.error();
  return read_reply(std::move(pending->reply), cx.app(), &read_completion_list);
}

Result<gui::Task<Result<CompletionItem>>> LanguageServer::resolve_completion(
    const std::filesystem::path& path, const Json& item, gui::Context<LanguageServer>& cx) {
  auto request = resolve_completion(path, item);
  if (!request) return request.error();
  // The item's edits fit only the text it was offered for, so an answer that arrives after a
  // change is turned into an error.
  return read_document_reply(std::move(*request), cx.weak_self(), cx.app(), &read_resolve_reply);
}

Result<gui::Task<Result<std::vector<Location>>>> LanguageServer::definition(
    const std::filesystem::path& path, uint32_t line, Utf16Column character,
    gui::Context<LanguageServer>& cx) {
  auto pending = definition(path, line, character);
  if (!pending) return pending.error();
  return read_reply(std::move(pending->reply), cx.app(), &read_locations);
}

Result<gui::Task<Result<std::vector<Location>>>> LanguageServer::references(
    const std::filesystem::path& path, uint32_t line, Utf16Column character,
    gui::Context<LanguageServer>& cx) {
  auto pending = references(path, line, character);
  if (!pending) return pending.error();
  return read_reply(std::move(pending->reply), cx.app(), &read_locations);
}

Result<gui::Task<Result<WorkspaceEdit>>> LanguageServer::rename(const std::filesystem::path& path,
                                                                uint32_t line,
                                                                Utf16Column character,
                                                                std::string_view new_name,
                                                                gui::Context<LanguageServer>& cx) {
  auto request = rename(path, line, character, new_name);
  if (!request) return request.error();
  // The check covers the document the rename was asked in; the other files in the edit are not
  // compared here.
  return read_document_reply(std::move(*request), cx.weak_self(), cx.app(), &read_workspace_edit);
}

Result<gui::Task<Result<std::vector<TextEdit>>>> LanguageServer::format(
    const std::filesystem::path& path, uint64_t tab_size, bool insert_spaces,
    gui::Context<LanguageServer>& cx) {
  auto request = format(path, tab_size, insert_spaces);
  if (!request) return request.error();
  // Formatting edits are ranges in the text as it was sent, so they are refused if that text has
  // changed.
  return read_document_reply(std::move(*request), cx.weak_self(), cx.app(), &read_formatting_reply);
}

void LanguageServer::write(Json message) {
  write(transport::Outgoing{std::move(message), std::nullopt});
}

void LanguageServer::write(transport::Outgoing message) {
  // Without a transport, before the start or after the end, the message is dropped silently.
  if (transport_) transport::frame(*transport_, std::move(message));
}

// Writes at once and never queues, so callers other than connect() check that the server is ready
// first.
PendingReply LanguageServer::send_request(std::string_view method, Json params) {
  const int64_t id = next_id_++;
  auto [sender, reply] = gui::reply<ReplyResult>();
  // The sender is stored before the request is written, so a waiter exists by the time a reply can
  // come.
  pending_.insert_or_assign(id, std::move(sender));
  write(request_message(id, method, std::move(params)));
  return PendingReply{id, std::move(reply)};
}

void LanguageServer::send_notification(std::string_view method, Json params,
                                       std::optional<transport::TextSlot> slot) {
  transport::Outgoing message{notification_message(method, std::move(params)), std::move(slot)};
  switch (status_.kind) {
    case ServerStatus::Kind::Ready:
      write(std::move(message));
      break;
    // The protocol lets a client send nothing but initialize until that is answered.
    // handle_initialize_reply sends the queue afterwards in its original order.
    case ServerStatus::Kind::Starting:
      queued_.push_back(std::move(message));
      break;
    case ServerStatus::Kind::Failed:
    case ServerStatus::Kind::Exited:
      break;
  }
}

// Sorts by which keys are present: a method with an id is a request from the server, a method
// alone is a notification and an id alone answers one of our requests. Only the end marker and
// notifications can produce an event.
std::optional<ServerEvent> LanguageServer::handle_message(transport::Incoming item) {
  if (item.is_end()) return handle_end();
  const std::optional<Json> taken = item.take();
  if (!taken) return std::nullopt;
  const Json& message = *taken;
  if (!message.is_object()) return std::nullopt;
  const Json& method = member(message, "method");
  const bool has_id = message.contains("id");
  if (method.is_string()) {
    // A reference into `taken`, which stays alive until the handlers return.
    const std::string& name = method.get_ref<const std::string&>();
    if (!has_id) return handle_notification(name, member(message, "params"));
    handle_server_request(message.at("id"), name, member(message, "params"));
    return std::nullopt;
  }
  // Our ids are integers, so a reply with another kind of id can't belong to a waiter.
  if (auto id = signed_of(member(message, "id"))) handle_reply(*id, message);
  return std::nullopt;
}

void LanguageServer::receive(transport::Incoming item, gui::Context<LanguageServer>& cx) {
  std::optional<ServerEvent> event = handle_message(std::move(item));
  if (!event) return;
  // Read before the event is moved away. A repeated event still reaches the listeners but causes
  // no redraw.
  const bool redraw = !event->repeated;
  cx.emit(std::move(*event));
  if (redraw) cx.notify();
}

std::optional<ServerEvent> LanguageServer::handle_end() {
  // Releases the requests that will never be answered; their tasks report that the server stopped.
  pending_.clear();
  if (status_ == ServerStatus::exited("")) return std::nullopt;
  // The error output belongs to the transport, so it has to be read before the reset below.
  const std::string tail = transport_ ? transport::stderr_tail(*transport_) : std::string();
  if (status_.kind == ServerStatus::Kind::Starting) {
    // A program that ends before it answered says why in its first words, such as a
    // tool manager's proxy naming the component that isn't installed.
    auto first = transport_ ? transport::stderr_first_line(*transport_) : std::nullopt;
    status_ = ServerStatus::failed(first.value_or("exited during startup"));
  } else {
    status_ = ServerStatus::exited(tail);
  }
  // Reaped now rather than when the entity goes, so no zombie stays behind; what it
  // published is no longer kept up to date by anyone.
  if (transport_ && transport_->child()) {
    process_ended_ = true;
    transport_.reset();
  }
  diagnostics_.clear();
  publishes_.clear();
  progress_.clear();
  return ServerEvent::changed();
}

// An id that isn't pending is ignored, as with the late reply to a completion that has been
// cancelled.
void LanguageServer::handle_reply(int64_t id, const Json& message) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  gui::ReplySender<ReplyResult> waiter = std::move(it->second);
  // Taken out of the map before the answer is sent, so whatever the waiter does next no longer
  // finds this request pending.
  pending_.erase(it);
  if (message.contains("error")) {
    auto text = string_of(member(message.at("error"), "message"));
    // An error without a readable message still fails the request, with a general text.
    waiter.send(err(text.value_or("Language server error")));
  } else {
    waiter.send(ReplyResult(member(message, "result")));
  }
}

std::optional<ServerEvent> LanguageServer::handle_notification(const std::string& method,
                                                               const Json& params) {
  if (method == "textDocument/publishDiagnostics") {
    auto published = read_published_diagnostics(params);
    if (!published) return std::nullopt;
    // A server publishes after every parse, most often what it published last. That is
    // still news to those who wait for the server to look at a file again, but it is
    // marked, so that nothing is drawn for it. A first publish on a file is news.
    const auto kept = diagnostics_.find(published->path);
    // A file with no kept entry has no diagnostics, so for it an empty list is the same as before.
    const bool same = kept == diagnostics_.end() ? published->diagnostics.empty()
                                                 : kept->second == published->diagnostics;
    // The counter goes up with each publish. A first empty list finds 0 and counts as news; a
    // second empty list finds 1 with nothing changed and is marked as repeated.
    const bool repeated = publishes_[published->path]++ > 0 && same;
    // Empty lists are not stored: no entry already means no diagnostics, both above and in
    // diagnostics_for.
    if (published->diagnostics.empty()) {
      diagnostics_.erase(published->path);
    } else if (!repeated) {
      diagnostics_.insert_or_assign(published->path, std::move(published->diagnostics));
    }
    // The path is moved only here because it serves as the map key until now.
    return ServerEvent::diagnostics_changed(std::move(published->path), repeated);
  }
  if (method == "experimental/serverStatus") {
    // Compared before and after, so a status report that changes nothing shown produces no event.
    const auto before = std::make_pair(quiescent_, status_message_);
    update_health(params);
    if (std::make_pair(quiescent_, status_message_) == before) return std::nullopt;
    return ServerEvent::changed();
  }
  if (method == "$/progress") {
    // Copies the whole map to detect a change; a report that leaves every text as it was stays
    // silent.
    const auto before = progress_;
    update_progress(params);
    if (progress_ == before) return std::nullopt;
    return ServerEvent::changed();
  }
  return std::nullopt;
}

void LanguageServer::handle_server_request(const Json& id, const std::string& method,
                                           const Json& params) {
  if (!transport_) return;
  if (method == "workspace/configuration") {
    const Json& items = member(params, "items");
    Json result = Json::array();
    // The protocol matches answers to items by position, so each item gets one entry, null where
    // there is nothing to tell.
    if (items.is_array())
      for (const Json& item : items) result.push_back(configuration_item(settings_, item));
    write(reply_message(id, std::move(result)));
  } else if (method == "workspace/workspaceFolders") {
    write(reply_message(id, workspace_folders(root_)));
  } else if (answered_with_null(method)) {
    // These two also change which file changes did_change_watched_files passes on.
    if (method == "client/registerCapability") file_watchers_.register_from(params);
    if (method == "client/unregisterCapability") file_watchers_.unregister_from(params);
    write(reply_message(id, nullptr));
  } else {
    write(unsupported_reply_message(id, method));
  }
}

void LanguageServer::update_health(const Json& params) {
  const Json& quiescent = member(params, "quiescent");
  // A report without the flag counts as settled, so the loading text doesn't stay up.
  quiescent_ = quiescent.is_boolean() ? quiescent.get<bool>() : true;
  // Cleared first, so a report of good health, or one with a blank message, removes an earlier
  // warning.
  status_message_.reset();
  const Json& health = member(params, "health");
  if (health != "warning" && health != "error") return;
  if (auto message = string_of(member(params, "message"))) {
    std::string_view trimmed = text::trim(*message);
    if (!trimmed.empty()) status_message_ = std::string(trimmed);
  }
}

void LanguageServer::update_progress(const Json& params) {
  const std::string token = transport::progress_token(params);
  const Json& value = member(params, "value");
  if (member(value, "kind") == "end") {
    progress_.erase(token);
    return;
  }
  auto it = progress_.find(token);
  // The reader gets the text shown so far, empty for a new token. If it gives none, the earlier
  // text stays.
  if (auto text = transport::progress_text(value, it == progress_.end() ? "" : it->second))
    progress_.insert_or_assign(token, std::move(*text));
}

ServerEvent LanguageServer::handle_initialize_reply(const ReplyResult& reply) {
  if (!reply) {
    // A server that ended while starting keeps the reason it gave for that.
    if (status_.kind == ServerStatus::Kind::Starting)
      status_ = ServerStatus::failed(reply.message());
    return ServerEvent::changed();
  }
  // An answer that comes after the connection ended finds a dead server: it stays so.
  if (status_.kind != ServerStatus::Kind::Starting) return ServerEvent::changed();
  capabilities_ = ServerCapabilities::read(*reply);
  // Written directly, because send_notification would queue it while the status is still Starting.
  // It has to reach the server before any queued notification.
  write(notification_message("initialized", Json::object()));
  // Ready is set once the capabilities are known, since requests check both.
  status_ = ServerStatus::ready();
  for (transport::Outgoing& message : queued_) write(std::move(message));
  queued_.clear();
  return ServerEvent::changed();
}

void LanguageServer::did_open(const std::filesystem::path& path, std::string_view language_id,
                              const text::Buffer& text) {
  if (auto it = documents_.find(path); it != documents_.end()) {
    // Opens are counted so that several users of one file share a document. Opening it twice sends
    // one didOpen, and did_close stays silent until the second close.
    ++it->second.opens;
    return;
  }
  documents_.emplace(path, OpenDocument{1, next_text_stamp_++, 1});
  // The params carry an empty text; the slot brings the buffer and the place in the message where
  // its text belongs.
  send_notification("textDocument/didOpen", did_open_params(path, language_id, 1, {}),
                    transport::TextSlot{did_open_text_at(), text, false});
}

void LanguageServer::did_change(const std::filesystem::path& path, const text::Buffer& text) {
  auto it = documents_.find(path);
  // A document that was never opened, or is closed again, has no version to raise, so the change
  // is ignored.
  if (it == documents_.end()) return;
  const int64_t version = ++it->second.version;
  // The stamp comes from one counter for all documents and is not used again. Versions start over
  // at 1 after a close and a reopen, so they couldn't show that a request belongs to the earlier
  // opening.
  it->second.text_stamp = next_text_stamp_++;
  send_notification("textDocument/didChange", did_change_params(path, version, {}),
                    transport::TextSlot{did_change_text_at(), text});
}

void LanguageServer::did_open(const std::filesystem::path& path, std::string_view language_id,
                              std::string_view text) {
  did_open(path, language_id, text::Buffer::from_text(text));
}

void LanguageServer::did_change(const std::filesystem::path& path, std::string_view text) {
  did_change(path, text::Buffer::from_text(text));
}

void LanguageServer::did_save(const std::filesystem::path& path) {
  if (!documents_.contains(path)) return;
  send_notification("textDocument/didSave", document_params(path));
}

void LanguageServer::did_close(const std::filesystem::path& path) {
  auto it = documents_.find(path);
  if (it == documents_.end()) return;
  // Users remain, so the server keeps the document open.
  if (--it->second.opens > 0) return;
  documents_.erase(it);
  send_notification("textDocument/didClose", document_params(path));
}

void LanguageServer::did_change_watched_files(const std::vector<FileChange>& changes) {
  std::vector<FileChange> wanted;
  // While the server has registered no watchers it is told of each change; once it has, only of
  // those its patterns want.
  for (const FileChange& change : changes)
    if (file_watchers_.empty() || file_watchers_.wants(change, root_)) wanted.push_back(change);
  if (wanted.empty()) return;
  send_notification("workspace/didChangeWatchedFiles", did_change_watched_files_params(wanted));
}

std::optional<PendingReply> LanguageServer::hover(const std::filesystem::path& path, uint32_t line,
                                                  Utf16Column character) {
  if (!status_.is_ready() || !capabilities_.hover) return std::nullopt;
  return position_request("textDocument/hover", path, line, character);
}

Result<PendingReply> LanguageServer::request_completion(const std::filesystem::path& path,
                                                        uint32_t line, Utf16Column character,
                                                        std::optional<char32_t> trigger) {
  if (!status_.is_ready()) return err("The language server isn't ready yet.");
  // Only one completion is kept alive at a time. Erasing the old entry wakes its task without an
  // answer, and a late reply then finds no waiter. The id stays here after its reply too, so the
  // request may already be finished, in which case the erase finds nothing.
  if (auto previous = std::exchange(completion_request_, std::nullopt)) {
    Json params = Json::object();
    params["id"] = *previous;
    send_notification("$/cancelRequest", std::move(params));
    pending_.erase(*previous);
  }
  PendingReply pending =
      send_request("textDocument/completion", completion_params(path, line, character, trigger));
  completion_request_ = pending.id;
  return pending;
}

Result<DocumentRequest> LanguageServer::resolve_completion(const std::filesystem::path& path,
                                                           const Json& item) {
  if (!status_.is_ready() || !capabilities_.resolve) return err("Resolving isn't supported.");
  // The item goes back to the server as the whole params, just as it came.
  return document_request(send_request("completionItem/resolve", item), path);
}

Result<PendingReply> LanguageServer::definition(const std::filesystem::path& path, uint32_t line,
                                                Utf16Column character) {
  if (!status_.is_ready() || !capabilities_.definition)
    return err(refusal("{} can't find definitions yet."));
  return position_request("textDocument/definition", path, line, character);
}

Result<PendingReply> LanguageServer::references(const std::filesystem::path& path, uint32_t line,
                                                Utf16Column character) {
  if (!status_.is_ready() || !capabilities_.references)
    return err(refusal("{} can't find references yet."));
  Json extra = Json::object();
  // Asks for the declaration to be listed together with the uses.
  extra["context"] = {{"includeDeclaration", true}};
  return position_request("textDocument/references", path, line, character, extra);
}

Result<DocumentRequest> LanguageServer::rename(const std::filesystem::path& path, uint32_t line,
                                               Utf16Column character, std::string_view new_name) {
  if (!status_.is_ready() || !capabilities_.rename) return err(refusal("{} can't rename symbols."));
  Json extra = Json::object();
  extra["newName"] = new_name;
  // The stamp is taken right after the request is sent, so it describes the text the server works
  // on.
  return document_request(position_request("textDocument/rename", path, line, character, extra),
                          path);
}

Result<DocumentRequest> LanguageServer::format(const std::filesystem::path& path, uint64_t tab_size,
                                               bool insert_spaces) {
  if (!status_.is_ready() || !capabilities_.formatting)
    return err("The language server can't format this file.");
  // Bound to the text's stamp like a rename, so is_stale can tell when the edits no longer fit.
  return document_request(
      send_request("textDocument/formatting", formatting_params(path, tab_size, insert_spaces)),
      path);
}

PendingReply LanguageServer::position_request(std::string_view method,
                                              const std::filesystem::path& path, uint32_t line,
                                              Utf16Column character, const Json& extra) {
  return send_request(method, position_params(path, line, character, extra));
}

const std::vector<Diagnostic>& LanguageServer::diagnostics_for(
    const std::filesystem::path& path) const {
  // Lets the function return a reference for a file without diagnostics. A reference to a stored
  // list holds only until the next publish for that file or the end of the server.
  static const std::vector<Diagnostic> none;
  auto it = diagnostics_.find(path);
  return it == diagnostics_.end() ? none : it->second;
}

// Running progress comes before the general loading text. With several runs, only the first in the
// map's order is shown.
std::optional<std::string> LanguageServer::progress_text() const {
  if (!status_.is_ready()) return std::nullopt;
  if (!progress_.empty()) return progress_.begin()->second;
  if (!quiescent_ && descriptor_.id == "rust-analyzer") return "Loading";
  return std::nullopt;
}

std::optional<int64_t> LanguageServer::document_version(const std::filesystem::path& path) const {
  auto it = documents_.find(path);
  if (it == documents_.end()) return std::nullopt;
  return it->second.version;
}

std::optional<uint64_t> LanguageServer::text_stamp(const std::filesystem::path& path) const {
  auto it = documents_.find(path);
  if (it == documents_.end()) return std::nullopt;
  return it->second.text_stamp;
}

DocumentRequest LanguageServer::document_request(PendingReply pending,
                                                 const std::filesystem::path& path) const {
  // The stamp is none if the document isn't open at this moment.
  return DocumentRequest{std::move(pending), path, text_stamp(path)};
}

bool LanguageServer::is_stale(const DocumentRequest& request) const {
  // Compares optionals: a document closed since has no stamp and counts as stale, while one that
  // was open neither then nor now compares equal and does not.
  return text_stamp(request.path) != request.text_stamp;
}

std::string LanguageServer::refusal(std::string_view sentence) const {
  // With a server named "clangd", "{} can't rename symbols." becomes "clangd can't rename
  // symbols."
  return fill(sentence, descriptor_.name);
}

}  // namespace lsp
