#include "tests/src/model/issue_search/stand_in_hub.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>

#include "base/src/sha256.hpp"

namespace stand_in_hub {

struct HubState {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::map<std::string, std::string> files;
  mutable std::mutex mutex;
  std::vector<std::string> requests;

  ~HubState() {
    server.stop();
    if (thread.joinable()) thread.join();
  }
};

namespace {

std::string etag_of(const std::string& bytes) { return base::sha256::hex_digest(bytes); }

}  // namespace

std::string StandInHub::endpoint() const {
  return "http://127.0.0.1:" + std::to_string(state->port);
}

std::vector<std::string> StandInHub::requests() const {
  std::lock_guard lock(state->mutex);
  return state->requests;
}

std::string StandInHub::etag(const std::string& file) const { return etag_of(state->files.at(file)); }

StandInHub start(std::map<std::string, std::string> files) {
  auto s = std::make_shared<HubState>();
  s->files = std::move(files);
  HubState* raw = s.get();
  s->server.set_logger([raw](const httplib::Request& req, const httplib::Response&) {
    std::lock_guard lock(raw->mutex);
    raw->requests.push_back(req.path);
  });
  s->server.Get(R"(/([^/]+/[^/]+)/resolve/main/(.+))", [raw](const httplib::Request& req, httplib::Response& res) {
    const std::string file = req.matches[2];
    auto it = raw->files.find(file);
    if (it == raw->files.end()) {
      res.status = 404;
      res.set_content("Entry not found", "text/plain");
      return;
    }
    const std::string etag = etag_of(it->second);
    res.set_header("X-Repo-Commit", kCommit);
    if (file == "model.safetensors") {
      res.set_header("X-Linked-Etag", "\"" + etag + "\"");
      res.set_header("ETag", "\"git-blob-of-the-pointer\"");
      res.set_redirect("/storage/" + etag, 302);
      return;
    }
    res.set_header("ETag", "\"" + etag + "\"");
    res.set_content(it->second, "application/octet-stream");
  });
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
  s->port = s->server.bind_to_any_port("127.0.0.1");
  if (s->port <= 0) throw std::runtime_error("the stand-in hub cannot bind a loopback port");
  s->thread = std::thread([raw] { raw->server.listen_after_bind(); });
  // stop() only ends a server that runs, so wait until it does.
  while (!s->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return StandInHub{std::move(s)};
}

HubEnvironment::HubEnvironment(std::string endpoint) {
  std::string tmpl = "/tmp/olvet-hub-test.XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  home = tmpl;
  // A bound socket that never listens: connections to it are refused at once.
  closed_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (closed_fd_ < 0 || ::bind(closed_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(closed_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("cannot reserve a loopback port");
  }
  closed_endpoint = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  for (const char* name : {"HF_HOME", "HF_ENDPOINT", "HF_HUB_CACHE"}) {
    const char* v = std::getenv(name);
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  ::setenv("HF_HOME", home.c_str(), 1);
  ::unsetenv("HF_HUB_CACHE");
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
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
}

void HubEnvironment::use_endpoint(const std::string& endpoint) {
  ::setenv("HF_ENDPOINT", (endpoint.empty() ? closed_endpoint : endpoint).c_str(), 1);
}

std::filesystem::path HubEnvironment::hub_cache() const { return home / "hub"; }

std::filesystem::path HubEnvironment::model_snapshot() const {
  return hub_cache() / "models--sentence-transformers--all-MiniLM-L6-v2" / "snapshots" / kCommit;
}

void install_in_cache(const HubEnvironment& env, const std::map<std::string, std::string>& files) {
  namespace fs = std::filesystem;
  const fs::path repo = env.model_snapshot().parent_path().parent_path();
  fs::create_directories(repo / "blobs");
  fs::create_directories(env.model_snapshot());
  fs::create_directories(repo / "refs");
  for (const auto& [name, bytes] : files) {
    const std::string etag = etag_of(bytes);
    std::ofstream(repo / "blobs" / etag, std::ios::binary) << bytes;
    std::error_code ec;
    fs::remove(env.model_snapshot() / name, ec);
    fs::create_symlink(fs::path("..") / ".." / "blobs" / etag, env.model_snapshot() / name);
  }
  std::ofstream(repo / "refs" / "main", std::ios::binary) << kCommit;
}

}  // namespace stand_in_hub
