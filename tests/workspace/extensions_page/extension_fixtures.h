// Extension archives and the local server that hands them out in tests: gzip-compressed
// tar archives built in memory entry by entry (files, folders and links), and an HTTP
// server on 127.0.0.1 that serves fixed bodies by path and answers 404 otherwise.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace extension_fixtures {

// One tar entry: a file with text, a folder, or a link to `text`.
struct Entry {
  enum class Kind { File, Folder, Symlink, Hardlink } kind;
  std::string path;
  std::string text;
};

inline std::string tar_gz(const std::vector<Entry>& entries) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* data, const void* buffer, size_t n) -> la_ssize_t {
        static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), n);
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, 0644);
    switch (e.kind) {
      case Entry::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.text.size()));
        break;
      case Entry::Kind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case Entry::Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.text.c_str());
        break;
      case Entry::Kind::Hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.text.c_str());
        break;
    }
    archive_write_header(a, entry);
    if (e.kind == Entry::Kind::File) archive_write_data(a, e.text.data(), e.text.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// Serves archives under /{owner}/{repo}/archive/{ref}.tar.gz and /catalog.json; a path
// marked stalling sends a few bytes and then nothing until the server stops.
class ArchiveServer {
 public:
  ArchiveServer() {
    server_.Get(R"(/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      requested_.push_back(req.path);
      if (stalling_.count(req.path)) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [this](size_t, httplib::DataSink& sink) {
                                           sink.write("\x1f\x8b", 2);
                                           std::unique_lock wait(mutex_);
                                           released_.wait(wait, [this] { return stopping_; });
                                           return false;
                                         });
        return;
      }
      auto it = files_.find(req.path);
      if (it == files_.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~ArchiveServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }
  void put(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    files_[path] = std::move(body);
  }
  void stall(const std::string& path) {
    std::lock_guard lock(mutex_);
    stalling_.insert(path);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::map<std::string, std::string> files_;
  std::set<std::string> stalling_;
  std::vector<std::string> requested_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace extension_fixtures
