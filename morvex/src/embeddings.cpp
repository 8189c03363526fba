/*
 * Gets embedding vectors from a Python script and keeps them in a binary store file.
 * run_embed_script() finds python3, writes the script to the per-user cache, sends the texts as
 * JSON on its input and reads the vectors from its output; embed_rows() pairs these with paths and
 * build_and_save() stores them. An interpreter that lacked a module is remembered, in memory for
 * this run and on disk for later ones, until its key or a watched path changes. Failures come back
 * as empty results, so callers can go on without embeddings.
 */
#include "morvex/src/embeddings.hpp"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <string.h>
#include <system_error>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/json.hpp"
#include "base/src/process.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/callers_cmd.hpp"

namespace morvex::embeddings {

namespace {

namespace fs = std::filesystem;

// The length is given because the final NUL belongs to the mark; a view made from the bare literal
// would stop before it, at 11 bytes.
constexpr std::string_view kMagic{"MORVEX_EMB1\0", 12};

void warn(std::string_view text) {
  const std::string line = fmt::format("! {}\n", text);
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
}

// Reads least significant byte first: 2C 01 00 00 gives 300. The cursor must not lie past the end,
// or the subtraction wraps to a huge number. On false, neither the cursor nor `out` has changed.
bool read_u32(std::string_view bytes, std::size_t& cursor, std::uint32_t& out) {
  if (bytes.size() - cursor < 4) return false;
  out = 0;
  for (int i = 3; i >= 0; --i) out = (out << 8) | static_cast<unsigned char>(bytes[cursor + static_cast<std::size_t>(i)]);
  cursor += 4;
  return true;
}

// The inverse of read_u32(), with the same byte order whatever the machine's own.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Guards the narrowing casts in to_bytes(): a larger size would be cut to its low 32 bits and the
// file could not be read back.
bool fits_u32(std::size_t n) { return n <= std::numeric_limits<std::uint32_t>::max(); }

// The per-user cache directory: XDG_CACHE_HOME, else .cache under HOME (absolute only).
std::optional<fs::path> user_cache_directory() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // A relative or empty value is treated like an unset one, and HOME is tried next.
  if (xdg != nullptr && *xdg == '/') return fs::path(xdg);
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') return fs::path(home) / ".cache";
  return std::nullopt;
}

// Creates each missing directory of `dir` with mode 0700.
bool make_private_directories(const fs::path& dir) {
  fs::path built;
  for (const fs::path& part : dir) {
    built /= part;
    // A plain file in the way gives EEXIST as well, hence the directory check at the end.
    // Directories that already exist keep their mode.
    if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  std::error_code ec;
  return fs::is_directory(dir, ec);
}

// Signal 9 reads "signal: 9 (SIGKILL)": sigabbrev_np gives the name without "SIG", or null for a
// number it does not know.
std::string exit_text(int wait_status) {
  if (WIFEXITED(wait_status)) return fmt::format("exit status: {}", WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) {
    const int sig = WTERMSIG(wait_status);
    const char* abbrev = ::sigabbrev_np(sig);
    std::string text = abbrev != nullptr ? fmt::format("signal: {} (SIG{})", sig, abbrev) : fmt::format("signal: {}", sig);
    if (WCOREDUMP(wait_status)) text += " (core dumped)";
    return text;
  }
  return fmt::format("wait status: {}", wait_status);
}

}  // namespace

std::optional<std::string> read_str(std::string_view bytes, std::size_t& cursor) {
  // Works on a copy of the cursor and moves the caller's only on success, so a short or non-UTF-8
  // string leaves it where it was.
  std::size_t at = cursor;
  std::uint32_t length = 0;
  if (!read_u32(bytes, at, length) || bytes.size() - at < length) return std::nullopt;
  std::string text(bytes.substr(at, length));
  if (!base::unicode::is_valid_utf8(text)) return std::nullopt;
  cursor = at + length;
  return text;
}

// A wrong mark, another model or an entry cut short gives an empty store, never a partial one.
// Bytes after the last counted entry are ignored.
EmbeddingStore EmbeddingStore::from_bytes(std::string_view bytes) {
  if (bytes.size() < kMagic.size() || bytes.substr(0, kMagic.size()) != kMagic) return {};
  std::size_t cursor = kMagic.size();
  const std::optional<std::string> model = read_str(bytes, cursor);
  // Vectors of different models cannot be compared with each other, so a store made by another
  // model counts as empty.
  if (!model || *model != kModelId) return {};
  std::uint32_t count = 0;
  if (!read_u32(bytes, cursor, count)) return {};
  EmbeddingStore store;
  // An entry takes at least 8 bytes: no more can be reserved than the rest holds.
  store.entries.reserve(std::min<std::size_t>(count, (bytes.size() - cursor) / 8));
  for (std::uint32_t i = 0; i < count; ++i) {
    std::optional<std::string> path = read_str(bytes, cursor);
    std::uint32_t dim = 0;
    // The rest is measured after `dim` has been read, and divided by 4 because `dim * 4` could
    // overflow a 32-bit size. This has to precede the allocation below: a false dimension then
    // cannot ask for more floats than the bytes hold, and the reads in the loop cannot run out.
    if (!path || !read_u32(bytes, cursor, dim) || (bytes.size() - cursor) / 4 < dim) return {};
    EmbeddingEntry entry{std::move(*path), std::vector<float>(dim)};
    for (float& f : entry.vector) {
      std::uint32_t bits = 0;
      (void)read_u32(bytes, cursor, bits);
      std::memcpy(&f, &bits, 4);
    }
    store.entries.push_back(std::move(entry));
  }
  return store;
}

// A file that cannot be read and one that is not valid look the same to the caller: an empty
// store.
EmbeddingStore EmbeddingStore::load(const fs::path& index_dir) {
  auto bytes = base::atomic_file::read_regular_file(index_dir / kStoreFile);
  if (!bytes) return {};
  return from_bytes(*bytes);
}

// The layout is the mark, the model name, the entry count, then for each entry its path, its
// dimension and its floats; strings and vectors carry a 32-bit length in front. An entry with path
// "a.rs" and 2 floats takes 4 + 4 + 4 + 8 = 20 bytes. Changes here must be matched in
// from_bytes().
base::Result<std::string> EmbeddingStore::to_bytes() const {
  static_assert(std::numeric_limits<float>::is_iec559, "the store holds IEEE 754 floats");
  if (!fits_u32(entries.size())) return base::error("embedding store field too large");
  std::string out(kMagic);
  put_u32(out, static_cast<std::uint32_t>(kModelId.size()));
  out += kModelId;
  put_u32(out, static_cast<std::uint32_t>(entries.size()));
  for (const EmbeddingEntry& e : entries) {
    if (!fits_u32(e.path.size()) || !fits_u32(e.vector.size())) return base::error("embedding store field too large");
    put_u32(out, static_cast<std::uint32_t>(e.path.size()));
    out += e.path;
    put_u32(out, static_cast<std::uint32_t>(e.vector.size()));
    for (const float f : e.vector) {
      std::uint32_t bits = 0;
      // Copies the bit pattern instead of converting the number, so the value read back is exactly
      // the one stored.
      std::memcpy(&bits, &f, 4);
      put_u32(out, bits);
    }
  }
  return out;
}

base::Status EmbeddingStore::save(const fs::path& index_dir) const {
  // Everything is encoded before the file is touched, so a field that is too large leaves the
  // stored file as it was.
  auto bytes = to_bytes();
  if (!bytes) return base::error(bytes.message());
  base::atomic_file::AtomicWriteOptions options;
  options.flush = false;
  return base::atomic_file::replace_file_atomic(index_dir / kStoreFile, *bytes, options);
}

// Callable only on an expiring store, because it moves the paths and vectors out. When a path
// occurs twice, the later vector wins.
std::map<std::string, std::vector<float>> EmbeddingStore::into_map() && {
  std::map<std::string, std::vector<float>> out;
  for (EmbeddingEntry& e : entries) out[std::move(e.path)] = std::move(e.vector);
  return out;
}

// Keeps positions: an element that is not an array gives an empty vector instead of being dropped,
// so index i still belongs to text i. For embeddings [[1,2],null,[3]] the result is {1,2}, {},
// {3}. Inside a vector, values that are not numbers are left out. No result means invalid JSON or
// no "embeddings" array.
std::optional<std::vector<std::vector<float>>> parse_vectors(std::string_view json_text) {
  auto value = base::json::parse(json_text);
  if (!value) return std::nullopt;
  const base::json::Json& root = *value;
  if (!root.is_object()) return std::nullopt;
  const auto member = root.find("embeddings");
  if (member == root.end() || !member->is_array()) return std::nullopt;
  std::vector<std::vector<float>> out;
  out.reserve(member->size());
  for (const base::json::Json& element : *member) {
    std::vector<float>& v = out.emplace_back();
    if (!element.is_array()) continue;
    for (const base::json::Json& n : element) {
      if (n.is_number()) v.push_back(n.get<float>());
    }
  }
  return out;
}

namespace {

// Whether MORVEX_EMBEDDINGS turns the embeddings off.
bool embeddings_turned_off() {
  const char* value = std::getenv("MORVEX_EMBEDDINGS");
  if (value == nullptr) return false;
  const std::string_view v(value);
  // The comparison is exact: "OFF" or an empty value leaves the embeddings on.
  return v == "off" || v == "0" || v == "false";
}

// What this run learnt of interpreters that lacked a module, and which it has named:
// each is said once per run.
std::mutex lacking_mutex;
// Keyed by the interpreter's path as it was found; lacking_mutex guards this map and the set
// below.
std::map<std::string, base::json::Json> lacking_records;
std::set<std::string> said_interpreters;

void say_missing_module(const fs::path& python, std::string_view module) {
  {
    // insert() tests and marks in one step, so of several threads only one goes on to warn. The
    // lock is released before the message is written.
    const std::lock_guard<std::mutex> hold(lacking_mutex);
    if (!said_interpreters.insert(python.native()).second) return;
  }
  // The download module is needed only once, to fetch the model; the others on every run.
  const std::string_view needed =
      module == "huggingface_hub" ? "huggingface_hub" : "numpy, onnxruntime and tokenizers";
  warn(fmt::format("Embeddings skipped: {} has no Python module {} (install {} "
                   "for it, put a python3 that has them first on PATH, or set MORVEX_EMBEDDINGS=off to turn "
                   "embeddings off)",
                   python.string(), module, needed));
}

// A file of the per-user cache directory that only its owner may read (mode 0600).
base::atomic_file::AtomicWriteOptions private_file() {
  base::atomic_file::AtomicWriteOptions options;
  options.new_file_mode = 0600;
  options.owner_only = true;
  options.flush = false;
  return options;
}

// What a path is now, compared with what it was: device, inode, size and change times,
// or that it is absent; any difference starts the interpreter again.
std::string path_state(const fs::path& path) {
  struct stat st {};
  // stat follows symbolic links, so a link whose target is replaced changes state too. Errors
  // other than ENOENT keep their number and stay distinct from "absent".
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? "absent" : fmt::format("error {}", errno);
  return fmt::format("{}:{}:{}:{}.{}:{}.{}", st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
                     st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
}

// The variables that change where the interpreter looks for modules and the model.
base::json::Json python_environment() {
  base::json::Json env = base::json::Json::object();
  for (const char* name : {"PYTHONPATH", "PYTHONHOME", "PYTHONUSERBASE", "PYTHONNOUSERSITE", "PYTHONSAFEPATH", "HOME"}) {
    const char* value = std::getenv(name);
    // Null stands for an unset variable, which keeps it apart from one set to an empty string.
    env[name] = value == nullptr ? base::json::Json(nullptr) : base::json::Json(value);
  }
  return env;
}

// The remembered answer of an interpreter that lacked a module: which interpreter in
// which state, what the script and the variables were, and the state of every place the
// module or the model could appear in.
fs::path probe_record(const fs::path& cache) { return cache / "morvex" / "python-probe.json"; }

base::json::Json interpreter_key(const fs::path& python) {
  base::json::Json key = base::json::Json::object();
  key["interpreter"] = python.string();
  key["state"] = path_state(python);
  // std::hash is not bound to give the same value in another build; a different value only makes
  // the record on disk fail to match and costs one more probe.
  key["script"] = std::to_string(std::hash<std::string_view>{}(embed_script()));
  key["environment"] = python_environment();
  return key;
}

// The missing module a record names, when it is for this key and nothing it watches has
// changed since.
std::optional<std::string> still_missing(const base::json::Json& record, const base::json::Json& key) {
  if (!record.is_object()) return std::nullopt;
  const auto at_key = record.find("key");
  const auto module = record.find("missing_module");
  const auto watched = record.find("watched");
  if (at_key == record.end() || *at_key != key || module == record.end() || !module->is_string() ||
      watched == record.end() || !watched->is_object()) {
    return std::nullopt;
  }
  // The states are taken afresh and must all be equal; installing the module in a watched
  // directory changes that directory's times and so ends the record. With nothing watched, the key
  // alone decides.
  for (const auto& [path, state] : watched->items()) {
    if (!state.is_string() || path_state(fs::path(path)) != state.get<std::string>()) return std::nullopt;
  }
  return module->get<std::string>();
}

std::optional<std::string> remembered_in_this_run(const fs::path& python, const base::json::Json& key) {
  const std::lock_guard<std::mutex> hold(lacking_mutex);
  const auto at = lacking_records.find(python.native());
  return at == lacking_records.end() ? std::nullopt : still_missing(at->second, key);
}

void remember_in_this_run(const fs::path& python, base::json::Json record) {
  const std::lock_guard<std::mutex> hold(lacking_mutex);
  lacking_records[python.native()] = std::move(record);
}

// The record in the cache directory, when it still holds for this key.
std::optional<std::string> remembered_on_disk(const fs::path& cache, const fs::path& python,
                                              const base::json::Json& key) {
  auto bytes = base::atomic_file::read_regular_file(probe_record(cache), 1 << 20);
  if (!bytes) return std::nullopt;
  auto record = base::json::parse(*bytes);
  if (!record) return std::nullopt;
  // `module` is a string of its own, so the record can be moved afterwards. Keeping it in memory
  // spares later calls in this run the file.
  std::optional<std::string> module = still_missing(*record, key);
  if (module) remember_in_this_run(python, std::move(*record));
  return module;
}

// Remembers the answer for this run and, when it came from the interpreter itself (not a
// wrapper such as a version manager's shim, which may run another interpreter next
// time), for later runs in the cache directory.
void remember_missing_module(const fs::path& cache, const fs::path& python, base::json::Json key,
                             const base::json::Json& answer, const std::string& module) {
  // `answer` must be a JSON object, which the caller has checked. The watched states are taken
  // now, after the script ran, while the key dates from before it.
  const auto paths = answer.find("watched");
  base::json::Json watched = base::json::Json::object();
  if (paths != answer.end() && paths->is_array()) {
    for (const base::json::Json& p : *paths) {
      // The state of a relative path would depend on the working directory, so one such entry, or
      // one that is not a string, means that nothing is remembered, not even for this run.
      if (!p.is_string() || !p.get<std::string>().starts_with('/')) return;
      watched[p.get<std::string>()] = path_state(fs::path(p.get<std::string>()));
    }
  }
  base::json::Json record = base::json::Json::object();
  record["key"] = std::move(key);
  record["missing_module"] = module;
  record["watched"] = std::move(watched);
  // Passes a copy, since the record is still needed for the file below.
  remember_in_this_run(python, record);
  const auto executable = answer.find("executable");
  std::error_code ec;
  // Resolves links, as python3 is often a link to a versioned binary; the script's "executable"
  // has to equal the resolved path. An answer without a watched list is likewise kept for this run
  // only.
  const fs::path real = fs::canonical(python, ec);
  if (ec || paths == answer.end() || !paths->is_array() || executable == answer.end() || !executable->is_string() ||
      executable->get<std::string>() != real.string()) {
    return;
  }
  // A record that cannot be written only costs the next run another probe.
  (void)base::atomic_file::replace_file_atomic(probe_record(cache), base::json::dump_compact(record), private_file());
}

}  // namespace

std::optional<std::vector<std::vector<float>>> run_embed_script(const std::vector<std::string>& texts,
                                                                std::chrono::seconds limit) {
  // Comes first, so that turning embeddings off writes no file and starts no process.
  if (embeddings_turned_off()) return std::nullopt;
  const std::optional<fs::path> cache = user_cache_directory();
  if (!cache) {
    warn("Could not write embed script: no per-user cache directory");
    return std::nullopt;
  }
  // Only an absolute PATH entry counts: an empty one would run a python3 planted in the
  // repository the tool server works in.
  const std::optional<fs::path> python = commands::callers_cmd::find_on_path({"python3"});
  if (!python) {
    warn("Could not spawn python3: No such file or directory (no python3 in the absolute PATH entries)");
    return std::nullopt;
  }
  // Taken before the run: a change to the interpreter while it runs is seen next time.
  base::json::Json key = interpreter_key(*python);
  // Silent, because both ways into the in-memory records are followed by say_missing_module(),
  // which has already named this interpreter.
  if (remembered_in_this_run(*python, key)) return std::nullopt;
  if (const std::optional<std::string> module = remembered_on_disk(*cache, *python, key)) {
    say_missing_module(*python, *module);
    return std::nullopt;
  }
  const fs::path dir = *cache / "morvex";
  // Needed for the script and also for the probe record, which remember_missing_module() writes
  // into the same directory.
  if (!make_private_directories(dir)) return std::nullopt;
  const fs::path script = dir / "embed.py";
  if (base::Status s = base::atomic_file::replace_file_atomic(script, embed_script(), private_file()); !s) {
    warn(fmt::format("Could not write embed script: {}", s.message()));
    return std::nullopt;
  }
  base::json::Json request = base::json::Json::object();
  request["texts"] = texts;
  base::process::Command command{python->string(), {script.string()}};
  // The texts go through standard input, clear of the length limit on arguments. Output is
  // captured and must be JSON alone, while the script's own error messages go straight to this
  // program's stderr.
  command.with_input(base::json::dump_compact(request))
      .stdout_to(base::process::Output::capture())
      .stderr_to(base::process::Output::inherit());
  const base::process::Outcome outcome =
      base::process::run_with_timeout(command, std::chrono::duration_cast<std::chrono::milliseconds>(limit));
  if (const auto* failed = std::get_if<base::process::Failed>(&outcome)) {
    warn(fmt::format("Could not spawn python3: {}", failed->message));
    return std::nullopt;
  }
  if (std::holds_alternative<base::process::TimedOut>(outcome)) {
    warn(fmt::format("python3 embedding subprocess failed: timed out after {} s", limit.count()));
    return std::nullopt;
  }
  const auto& finished = std::get<base::process::Finished>(outcome);
  // A missing module is not expected here: it is reported as JSON with a successful exit and
  // handled below.
  if (!finished.success()) {
    warn(fmt::format("python3 embedding script exited with {}", exit_text(finished.wait_status)));
    return std::nullopt;
  }
  auto parsed = base::json::parse(finished.out);
  if (!parsed) {
    warn(fmt::format("Could not parse embedding output: {}", parsed.message()));
    return std::nullopt;
  }
  if (parsed->is_object()) {
    // Must be looked for before parse_vectors(), which would see only an object without
    // "embeddings" and give no reason.
    if (const auto missing = parsed->find("missing_module"); missing != parsed->end() && missing->is_string()) {
      remember_missing_module(*cache, *python, std::move(key), *parsed, missing->get<std::string>());
      say_missing_module(*python, missing->get<std::string>());
      return std::nullopt;
    }
  }
  // Parses the text a second time and gives no warning when the vectors are absent. Their number
  // is not compared with the number of texts here.
  return parse_vectors(finished.out);
}

// One text is sent, so one vector is expected and the last is taken. It can be empty when the
// script's element was not an array, so a present result does not promise a dimension.
std::optional<std::vector<float>> embed_query(const std::string& text) {
  auto vectors = run_embed_script({text}, kQueryLimit);
  if (!vectors || vectors->empty()) return std::nullopt;
  return std::move(vectors->back());
}

std::optional<std::vector<EmbeddingEntry>> embed_rows(const std::vector<std::pair<std::string, std::string>>& rows) {
  // `kept` and `texts` grow together, so vector i belongs to kept[i]: rows a, b, c with b empty
  // send two texts, and the second vector goes to c. The pointers refer into `rows`, which must
  // not change meanwhile.
  std::vector<const std::pair<std::string, std::string>*> kept;
  std::vector<std::string> texts;
  for (const auto& row : rows) {
    if (row.second.empty()) continue;
    kept.push_back(&row);
    texts.push_back(row.second);
  }
  if (kept.empty()) return std::nullopt;
  auto vectors = run_embed_script(texts);
  if (!vectors) return std::nullopt;
  std::vector<EmbeddingEntry> entries;
  // With fewer vectors than texts the last rows get no entry; surplus vectors are dropped.
  const std::size_t n = std::min(kept.size(), vectors->size());
  entries.reserve(n);
  for (std::size_t i = 0; i < n; ++i) entries.push_back(EmbeddingEntry{kept[i]->first, std::move((*vectors)[i])});
  return entries;
}

// Gives the number of entries built, even when saving failed, so only `save_failed` tells whether
// they reached the file. It is set to true on failure and otherwise left alone: the caller sets it
// to false first, or passes null. When no embeddings could be made the result is 0 and a store
// file already there stays as it is.
std::size_t build_and_save(const fs::path& index_dir, const std::vector<std::pair<std::string, std::string>>& rows,
                           bool* save_failed) {
  auto entries = embed_rows(rows);
  if (!entries) return 0;
  const EmbeddingStore store{std::move(*entries)};
  if (base::Status s = store.save(index_dir); !s) {
    warn(fmt::format("Could not save embeddings index: {}", s.message()));
    if (save_failed != nullptr) *save_failed = true;
  }
  return store.entries.size();
}

}  // namespace morvex::embeddings
