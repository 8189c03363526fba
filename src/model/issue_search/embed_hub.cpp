/*
 * Fetches model files over HTTP and keeps them in an on-disk cache. `fetch` first follows
 * `refs/main` to a snapshot and returns at once on a hit; otherwise it streams the body through
 * `on_body` into a temporary file while `on_header` collects the commit and etag that name the
 * result. The blob is placed first, then the link to it, then the ref. libcurl is loaded at run
 * time through `init_curl`, which must succeed before `curl_library` is used; its function table
 * and outcome are process-wide state.
 */
#include "src/model/issue_search/embed_hub.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

#include <curl/curl.h>
#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/late_library.hpp"
#include "base/src/unicode.hpp"

namespace olvet::model::issue_search::embed_hub {

namespace fs = std::filesystem;

namespace {

// An empty variable counts as unset, so `HF_HOME=` falls through to the next choice instead of
// giving an empty path.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

// Commits and etags become file names in the cache: only plain names are accepted.
bool is_plain_name(std::string_view s) {
  // A path separator or a leading dot is refused, so `..` or `a/b` from a header or a ref file
  // cannot lead out of the cache folder.
  if (s.empty() || s.size() > 128 || s.front() == '.') return false;
  for (char c : s) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Takes the weak marker off before the quotes, which are at both ends only once it is gone:
// `W/"abc"` and `"abc"` both give `abc`.
std::string unquote_etag(std::string_view v) {
  if (v.substr(0, 2) == "W/") v.remove_prefix(2);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

struct Download {
  std::optional<base::atomic_file::AtomicWriter> file;
  int responses = 0;  // status lines seen so far
  std::string commit;
  std::string linked_etag;
  std::string etag;
  std::string write_error;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* d = static_cast<Download*>(user);
  const size_t n = size * count;
  auto s = d->file->write(std::string_view(data, n));
  if (!s) {
    d->write_error = s.message();
    // Returning fewer bytes than were handed over makes libcurl abort the transfer, so 0 stops the
    // download at the first failed write.
    return 0;
  }
  return n;
}

// libcurl calls this once per header line. Each status line raises the count, so after a redirect
// it is 2 and the later headers are skipped.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* d = static_cast<Download*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.substr(0, 5) == "HTTP/") {
    ++d->responses;
    return n;
  }
  // The commit and the blob name come from the hub's own first answer, not from the
  // storage a redirect leads to.
  if (d->responses != 1) return n;
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  const std::string name = base::unicode::ascii_lower(line.substr(0, colon));
  const std::string value(base::unicode::trim_view(line.substr(colon + 1)));
  if (name == "x-repo-commit") d->commit = value;
  if (name == "x-linked-etag") d->linked_etag = unquote_etag(value);
  if (name == "etag") d->etag = unquote_etag(value);
  return n;
}

// libcurl, opened at the first download: linked in, it and the libraries it needs would
// be loaded by every command and cost each one's start a quarter of its time. The
// runtime library's name: Debian's libcurl4 package provides it.
constexpr const char* kCurlLibrary = "libcurl.so.4";

struct Curl {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
};

std::mutex g_init_mutex;
// Empty until the first attempt; after that it holds the outcome, success or failure, for the rest
// of the process.
std::optional<base::Status> g_init;
Curl g_curl;

template <typename F>
bool bind(void* handle, const char* name, F& slot) {
  slot = reinterpret_cast<F>(base::late_library::function(handle, name));
  return slot != nullptr;
}

base::Status open_curl() {
  auto opened = base::late_library::open(kCurlLibrary, "install the libcurl4 package");
  if (!opened.ok()) return opened.error();
  void* handle = *opened;
  // Filled locally and copied to `g_curl` only after every function is found and the global start
  // succeeded, so the shared table is never half filled.
  Curl c;
  if (!bind(handle, "curl_global_init", c.global_init) || !bind(handle, "curl_easy_init", c.easy_init) ||
      !bind(handle, "curl_easy_setopt", c.easy_setopt) || !bind(handle, "curl_easy_perform", c.easy_perform) ||
      !bind(handle, "curl_easy_cleanup", c.easy_cleanup) || !bind(handle, "curl_easy_strerror", c.easy_strerror)) {
    return base::error(fmt::format("{} lacks a function olvet uses: install the libcurl4 package", kCurlLibrary));
  }
  if (const CURLcode rc = c.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) return base::error(c.easy_strerror(rc));
  g_curl = c;
  return base::ok();
}

// The lock makes concurrent first callers wait for one attempt, so the library's global start runs
// once. A failure is kept too: later calls return it without trying again.
base::Status init_curl() {
  std::lock_guard lock(g_init_mutex);
  if (!g_init) g_init = open_curl();
  return *g_init;
}

// The library, once `init_curl` succeeded.
const Curl& curl_library() { return g_curl; }

}  // namespace

fs::path repo_folder(const HubClient& client, std::string_view repo) {
  std::string name = "models--";
  for (char c : repo) {
    if (c == '/') {
      name += "--";
    } else {
      name += c;
    }
  }
  return client.cache_root / name;
}

base::Result<HubClient> client_from_environment() {
  if (auto s = init_curl(); !s) return base::reworded(s.error(), fmt::format("libcurl: {}", s.message()));
  HubClient c;
  c.endpoint = env("HF_ENDPOINT").value_or(std::string(kPublicEndpoint));
  while (!c.endpoint.empty() && c.endpoint.back() == '/') c.endpoint.pop_back();
  if (auto v = env("HF_HUB_CACHE")) {
    c.cache_root = *v;
  } else if (auto home = env("HF_HOME")) {
    c.cache_root = fs::path(*home) / "hub";
  } else if (auto xdg = env("XDG_CACHE_HOME")) {
    c.cache_root = fs::path(*xdg) / "huggingface" / "hub";
  } else if (auto user = env("HOME")) {
    c.cache_root = fs::path(*user) / ".cache" / "huggingface" / "hub";
  } else {
    return base::error("no cache folder: set HF_HOME (or HOME)");
  }
  return c;
}

base::Result<fs::path> fetch(const HubClient& client, std::string_view repo, std::string_view file) {
  const fs::path folder = repo_folder(client, repo);
  const fs::path ref = folder / "refs" / "main";
  std::error_code ec;
  if (fs::exists(ref, ec)) {
    auto commit = base::atomic_file::read_file(ref);
    if (commit && is_plain_name(base::unicode::trim_view(*commit))) {
      const fs::path cached =
          folder / "snapshots" / std::string(base::unicode::trim_view(*commit)) / file;
      if (fs::exists(cached, ec)) return cached;
    }
  }

  const fs::path blobs = folder / "blobs";
  fs::create_directories(blobs, ec);
  if (ec) return base::error(fmt::format("cannot create {}: {}", blobs.string(), ec.message()));
  // Named once the answer gives the blob's name; a failed download leaves no file.
  Download d;
  auto started = base::atomic_file::AtomicWriter::start(blobs / "download");
  if (!started) return base::error(fmt::format("cannot create a file in {}: {}", blobs.string(), started.message()));
  d.file.emplace(std::move(*started));
  const fs::path tmp = d.file->temporary();
  // Dropping the writer discards the temporary file. Use this only until `commit` has succeeded;
  // the later steps return plain errors because the blob is complete by then.
  auto fail = [&](std::string why) {
    d.file.reset();
    return base::error(std::move(why));
  };

  const std::string url = fmt::format("{}/{}/resolve/main/{}", client.endpoint, repo, file);
  if (auto s = init_curl(); !s) return fail(fmt::format("libcurl: {}", s.message()));
  const Curl& lib = curl_library();
  CURL* curl = lib.easy_init();
  if (curl == nullptr) return fail("libcurl could not start a transfer");
  char error_buffer[CURL_ERROR_SIZE] = {};
  lib.easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  lib.easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  lib.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Turns an HTTP status of 400 or above into a failed transfer; otherwise the body of the error
  // page would be stored as the blob.
  lib.easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(client.connect_timeout.count()));
  // A stalled transfer ends instead of hanging the caller.
  lib.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // With the limit above, less than 1 byte per second for 60 seconds ends the transfer; a slow but
  // moving download has no total time limit.
  lib.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  lib.easy_setopt(curl, CURLOPT_USERAGENT, "olvet");
  lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  lib.easy_setopt(curl, CURLOPT_WRITEDATA, &d);
  lib.easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  lib.easy_setopt(curl, CURLOPT_HEADERDATA, &d);
  const CURLcode rc = lib.easy_perform(curl);
  lib.easy_cleanup(curl);
  if (rc != CURLE_OK) {
    if (!d.write_error.empty()) {
      return fail(fmt::format("cannot write {}: {}", tmp.string(), d.write_error));
    }
    return fail(fmt::format("GET {}: {}", url, error_buffer[0] ? error_buffer : lib.easy_strerror(rc)));
  }
  // The linked etag, when sent, names the content behind a redirect, so it wins over the etag of
  // the first answer itself.
  const std::string blob = d.linked_etag.empty() ? d.etag : d.linked_etag;
  // Both names come from the network and are checked before they become part of a path; an absent
  // header leaves an empty text, which is refused too.
  if (!is_plain_name(d.commit)) {
    return fail(fmt::format("GET {}: the answer has no usable X-Repo-Commit header", url));
  }
  if (!is_plain_name(blob)) {
    return fail(fmt::format("GET {}: the answer has no usable ETag header", url));
  }
  // Flushed before it is renamed: a crash never leaves a blob of the right name but short.
  if (auto placed = d.file->commit(blobs / blob); !placed) {
    return fail(fmt::format("cannot place {}: {}", (blobs / blob).string(), placed.message()));
  }

  const fs::path snapshot = folder / "snapshots" / d.commit;
  fs::create_directories(snapshot, ec);
  if (ec) return base::error(fmt::format("cannot create {}: {}", snapshot.string(), ec.message()));
  const fs::path link = snapshot / file;
  // The target is relative to the link's own folder: from `snapshots/{commit}` two steps up is the
  // repository folder, so the cache can be moved as a whole.
  if (auto s = base::atomic_file::replace_with_symlink(fs::path("..") / ".." / "blobs" / blob, link); !s) {
    return s.error();
  }
  fs::create_directories(folder / "refs", ec);
  if (ec) return base::error(fmt::format("cannot create {}: {}", (folder / "refs").string(), ec.message()));
  // Written last, because an earlier ref would name a commit whose file is not there yet. Until
  // this point a lookup still follows the former ref, if there is one.
  if (auto s = base::atomic_file::write_file_atomic(ref, d.commit); !s) return s.error();
  return link;
}

}  // namespace olvet::model::issue_search::embed_hub
