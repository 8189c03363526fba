/*
 * Serves a map of file bytes over loopback HTTP from a background thread, and redirects the
 * process's hub variables to a temporary cache for the life of an object. The handlers read files,
 * commit and etag that are set before the thread starts; the request log changes while serving and
 * is therefore behind a mutex. The environment belongs to the whole process, so overlapping
 * HubEnvironment objects must end in reverse order of creation for the first values to come back.
 */
#include "tests/src/model/issue_search/stand_in_hub.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>

#include "bench/common/bert_files.hpp"

namespace stand_in_hub {

// Shared by the copies of a StandInHub. The server thread and the handlers hold a raw pointer to
// it, so it must outlive them.
struct HubState {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::map<std::string, std::string> files;
  mutable std::mutex mutex;
  std::vector<std::string> requests;
  std::string commit;
  std::string etag_override;

  // stop() makes the listening call return, without which join() would wait forever. The thread is
  // not joinable when start() threw before creating it.
  ~HubState() {
    server.stop();
    if (thread.joinable()) thread.join();
  }
};

using bert_files::etag_of;

std::string StandInHub::endpoint() const {
  return "http://127.0.0.1:" + std::to_string(state->port);
}

std::vector<std::string> StandInHub::requests() const {
  std::lock_guard lock(state->mutex);
  return state->requests;
}

std::string StandInHub::etag(const std::string& file) const { return etag_of(state->files.at(file)); }

StandInHub start(std::map<std::string, std::string> files, std::string commit, std::string etag) {
  auto s = std::make_shared<HubState>();
  s->files = std::move(files);
  s->commit = std::move(commit);
  s->etag_override = std::move(etag);
  // The handlers are stored inside the server that this state owns; capturing the shared_ptr would
  // make a cycle and the state would not be freed.
  HubState* raw = s.get();
  // Runs on the server's threads. A client that follows the redirect for the weights leaves two
  // entries, the resolve path and the storage path.
  s->server.set_logger([raw](const httplib::Request& req, const httplib::Response&) {
    std::lock_guard lock(raw->mutex);
    raw->requests.push_back(req.path);
  });
  // The first group is the "owner/name" pair, which is not checked; the second is the file and may
  // contain slashes.
  s->server.Get(R"(/([^/]+/[^/]+)/resolve/main/(.+))", [raw](const httplib::Request& req, httplib::Response& res) {
    const std::string file = req.matches[2];
    auto it = raw->files.find(file);
    if (it == raw->files.end()) {
      res.status = 404;
      res.set_content("Entry not found", "text/plain");
      return;
    }
    const std::string etag = raw->etag_override.empty() ? etag_of(it->second) : raw->etag_override;
    res.set_header("X-Repo-Commit", raw->commit);
    if (file == "model.safetensors") {
      res.set_header("X-Linked-Etag", "\"" + etag + "\"");
      res.set_header("ETag", "\"git-blob-of-the-pointer\"");
      res.set_redirect("/storage/" + etag, 302);
      return;
    }
    res.set_header("ETag", "\"" + etag + "\"");
    res.set_content(it->second, "application/octet-stream");
  });
  // Finds the bytes by recomputing the etag of the files, so the redirect needs no table of its
  // own.
  s->server.Get(R"(/storage/([0-9a-f]+))", [raw](const httplib::Request& req, httplib::Response& res) {
    for (const auto& [name, bytes] : raw->files) {
      if (etag_of(bytes) == req.matches[1]) {
        res.set_header("ETag", "\"storage-etag\"");
        res.set_header("X-Repo-Commit", "storage0commit");
        res.set_content(bytes, "application/octet-stream");
        return;
      }
    }
    res.status = 404;
  });
  // Binding on the caller's thread makes the port known, and a failure throwable, before the
  // server thread exists.
  s->port = s->server.bind_to_any_port("127.0.0.1");
  if (s->port <= 0) throw std::runtime_error("the stand-in hub cannot bind a loopback port");
  s->thread = std::thread([raw] { raw->server.listen_after_bind(); });
  // stop() only ends a server that runs, so wait until it does.
  while (!s->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return StandInHub{std::move(s)};
}

HubEnvironment::HubEnvironment(std::string endpoint) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "olvet-hub-test.XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  home = tmpl;
  // A bound socket that never listens: connections to it are refused at once.
  closed_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free one; getsockname then writes the choice back into `addr`,
  // in network byte order.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (closed_fd_ < 0 || ::bind(closed_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(closed_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("cannot reserve a loopback port");
  }
  closed_endpoint = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  // Must run before the variables are changed. The values are copied because a later setenv may
  // invalidate getenv's pointer, and nullopt keeps "unset" apart from "set to empty".
  for (const char* name : {"HF_HOME", "HF_ENDPOINT", "HF_HUB_CACHE"}) {
    const char* v = std::getenv(name);
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  ::setenv("HF_HOME", home.c_str(), 1);
  ::unsetenv("HF_HUB_CACHE");
  // Needs `closed_endpoint`, which an empty argument falls back to.
  use_endpoint(endpoint);
}

HubEnvironment::~HubEnvironment() {
  for (const auto& [name, v] : saved_) {
    if (v) {
      ::setenv(name.c_str(), v->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  if (closed_fd_ >= 0) ::close(closed_fd_);
  // The error_code overload reports a failed removal here instead of throwing out of a destructor.
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
}

void HubEnvironment::use_endpoint(const std::string& endpoint) {
  ::setenv("HF_ENDPOINT", (endpoint.empty() ? closed_endpoint : endpoint).c_str(), 1);
}

std::filesystem::path HubEnvironment::hub_cache() const { return home / "hub"; }

// The hub cache spells a repository as "models--" followed by its name with "--" for the slash.
std::filesystem::path HubEnvironment::model_snapshot() const {
  return hub_cache() / "models--sentence-transformers--all-MiniLM-L6-v2" / "snapshots" / kCommit;
}

void install_in_cache(const HubEnvironment& env, const std::map<std::string, std::string>& files) {
  bert_files::install_in_hub_cache(env.hub_cache(), kCommit, files);
}

}  // namespace stand_in_hub
