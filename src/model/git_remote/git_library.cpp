#include "src/model/git_remote/git_library.hpp"

#include <git2.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "base/src/datetime.hpp"
#include "base/src/unicode.hpp"

namespace olvet::model::git_remote::git_library {

namespace fs = std::filesystem;

namespace {

// Initialised once and never shut down: other threads may still hold repositories.
void ensure_initialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    git_libgit2_init();
    // Strict creation reads back every object a new tree names, which doubles the
    // cost of a store snapshot; the ids we pass are of objects just written or read.
    git_libgit2_opts(GIT_OPT_ENABLE_STRICT_OBJECT_CREATION, 0);
  });
}

std::string last_error() {
  const git_error* e = git_error_last();
  return e != nullptr && e->message != nullptr ? std::string(e->message) : std::string("unknown error");
}

base::Error failure(std::string_view action) {
  return base::error(fmt::format("Failed to {} through {}: {}", action, library_name, last_error()));
}

base::Result<Repository> open_exactly(const fs::path& path) {
  ensure_initialised();
  git_repository* raw = nullptr;
  if (git_repository_open_ext(&raw, path.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
    return base::error(fmt::format("libgit2 could not open the repository at {}: {}", path.string(), last_error()));
  }
  return Repository(raw);
}

ObjectId from_oid(const git_oid& oid) {
  ObjectId id;
  static_assert(sizeof(oid.id) == sizeof(id.bytes));
  std::memcpy(id.bytes.data(), oid.id, id.bytes.size());
  return id;
}

git_oid to_oid(const ObjectId& id) {
  git_oid oid;
  std::memcpy(oid.id, id.bytes.data(), id.bytes.size());
  return oid;
}

struct TreeBuilderFree {
  void operator()(git_treebuilder* b) const { git_treebuilder_free(b); }
};
struct ConfigFree {
  void operator()(git_config* c) const { git_config_free(c); }
};
struct SignatureFree {
  void operator()(git_signature* s) const { git_signature_free(s); }
};
struct TreeFree {
  void operator()(git_tree* t) const { git_tree_free(t); }
};
struct CommitFree {
  void operator()(git_commit* c) const { git_commit_free(c); }
};
struct ReferenceFree {
  void operator()(git_reference* r) const { git_reference_free(r); }
};

using Config = std::unique_ptr<git_config, ConfigFree>;
using OwnedSignature = std::unique_ptr<git_signature, SignatureFree>;

// A variable of our environment; nothing when unset (an empty value is a value).
std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> config_value(git_config& config, const char* key) {
  git_config_entry* entry = nullptr;
  if (git_config_get_entry(&entry, &config, key) != 0) return std::nullopt;
  std::string value = entry->value != nullptr ? entry->value : "";
  git_config_entry_free(entry);
  return value;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "+0130" as minutes east of UTC.
std::optional<int> zone_minutes(std::string_view zone) {
  if (zone.size() != 5 || (zone[0] != '+' && zone[0] != '-') || !all_digits(zone.substr(1))) return std::nullopt;
  const int hours = (zone[1] - '0') * 10 + (zone[2] - '0');
  const int minutes = (zone[3] - '0') * 10 + (zone[4] - '0');
  if (minutes >= 60) return std::nullopt;
  return (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
}

// The date forms of GIT_AUTHOR_DATE and GIT_COMMITTER_DATE that scripts use: git's
// own "@1700000000 +0100" (the "@" and the zone may be left out when the other is
// given) and RFC 3339 date-times.
std::optional<std::pair<std::int64_t, int>> parse_git_date(std::string_view text) {
  text = base::unicode::trim_view(text);
  const bool at = text.starts_with('@');
  std::string_view rest = at ? text.substr(1) : text;
  const std::size_t space = rest.find(' ');
  const std::string_view seconds = rest.substr(0, space);
  const std::string_view zone =
      space == std::string_view::npos ? std::string_view() : base::unicode::trim_view(rest.substr(space));
  if (all_digits(seconds) && (at || !zone.empty())) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    if (ec == std::errc() && end == seconds.data() + seconds.size()) {
      if (zone.empty()) return std::pair<std::int64_t, int>(value, 0);
      if (auto minutes = zone_minutes(zone)) return std::pair<std::int64_t, int>(value, *minutes);
    }
    return std::nullopt;
  }
  if (auto dt = base::datetime::parse_rfc3339(text)) {
    return std::pair<std::int64_t, int>(dt->unix_seconds, dt->offset_seconds / 60);
  }
  return std::nullopt;
}

base::Result<OwnedSignature> identity_signature(git_repository& repo, IdentityRole role) {
  auto identity = commit_identity(repo, role);
  if (!identity.ok()) return identity.error();
  git_signature* raw = nullptr;
  const int rc = git_signature_new(&raw, identity->name.c_str(), identity->email.c_str(), identity->unix_seconds,
                                   identity->offset_minutes);
  if (rc != 0) return base::error(last_error());
  return OwnedSignature(raw);
}

}  // namespace

void RepositoryCloser::operator()(git_repository* repo) const { git_repository_free(repo); }

base::Result<std::optional<fs::path>> main_worktree_dir(const fs::path& path) {
  auto opened = open_exactly(path);
  if (!opened.ok()) return opened.error();
  Repository repo = std::move(opened).value();
  if (git_repository_is_worktree(repo.get()) == 1) {
    const char* common = git_repository_commondir(repo.get());
    if (common == nullptr) {
      return base::error(fmt::format("libgit2 found no main repository for the worktree at {}", path.string()));
    }
    auto main = open_exactly(common);
    if (!main.ok()) return main.error();
    repo = std::move(main).value();
  }
  const char* workdir = git_repository_workdir(repo.get());
  if (workdir == nullptr) return std::optional<fs::path>();
  return std::optional<fs::path>(fs::path(workdir));
}

base::Result<Repository> open_repository(const fs::path& path) { return open_exactly(path); }

std::string ObjectId::hex() const {
  const git_oid oid = to_oid(*this);
  char text[GIT_OID_HEXSZ + 1];
  git_oid_tostr(text, sizeof text, &oid);
  return std::string(text, GIT_OID_HEXSZ);
}

ObjectId blob_id(std::string_view bytes) {
  ensure_initialised();
  git_oid oid;
  // Hashing a buffer in memory cannot fail.
  (void)git_odb_hash(&oid, bytes.data(), bytes.size(), GIT_OBJECT_BLOB);
  return from_oid(oid);
}

base::Result<ObjectId> write_blob(git_repository& repo, std::string_view bytes, std::string_view action) {
  // Straight to the object database: it hashes first and only freshens an object it
  // already has, where the blob writer streams every blob through a temporary file.
  git_odb* odb = nullptr;
  if (git_repository_odb(&odb, &repo) != 0) return failure(action);
  git_oid oid;
  const int rc = git_odb_write(&oid, odb, bytes.data(), bytes.size(), GIT_OBJECT_BLOB);
  git_odb_free(odb);
  if (rc != 0) return failure(action);
  return from_oid(oid);
}

base::Result<ObjectId> write_tree(git_repository& repo, const std::vector<TreeEntry>& entries, std::string_view action) {
  git_treebuilder* raw = nullptr;
  if (git_treebuilder_new(&raw, &repo, nullptr) != 0) return failure(action);
  std::unique_ptr<git_treebuilder, TreeBuilderFree> builder(raw);
  for (const auto& entry : entries) {
    const git_oid oid = to_oid(entry.id);
    if (git_treebuilder_insert(nullptr, builder.get(), entry.name.c_str(), &oid,
                               static_cast<git_filemode_t>(entry.mode)) != 0) {
      return failure(action);
    }
  }
  git_oid written;
  if (git_treebuilder_write(&written, builder.get()) != 0) return failure(action);
  return from_oid(written);
}

std::optional<ObjectId> parse_object_id(std::string_view hex) {
  if (hex.size() != GIT_OID_HEXSZ ||
      !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
    return std::nullopt;
  }
  ensure_initialised();
  git_oid oid;
  if (git_oid_fromstrn(&oid, hex.data(), hex.size()) != 0) return std::nullopt;
  return from_oid(oid);
}

base::Result<Signature> commit_identity(git_repository& repo, IdentityRole role) {
  const bool author = role == IdentityRole::Author;
  git_config* raw = nullptr;
  if (git_repository_config_snapshot(&raw, &repo) != 0) return base::error(last_error());
  Config config(raw);

  Signature sig;
  std::optional<std::string> name = env_value(author ? "GIT_AUTHOR_NAME" : "GIT_COMMITTER_NAME");
  if (!name) name = config_value(*config, author ? "author.name" : "committer.name");
  if (!name) name = config_value(*config, "user.name");
  std::optional<std::string> email = env_value(author ? "GIT_AUTHOR_EMAIL" : "GIT_COMMITTER_EMAIL");
  if (!email) email = config_value(*config, author ? "author.email" : "committer.email");
  if (!email) email = config_value(*config, "user.email");
  if (!email) email = env_value("EMAIL");
  if (!name || !email) {
    return base::error(fmt::format(
        "{} identity unknown: set it with `git config user.name \"Your Name\"` and `git config user.email "
        "you@example.com` (or the environment variables {} and {}), then retry",
        author ? "Author" : "Committer", author ? "GIT_AUTHOR_NAME" : "GIT_COMMITTER_NAME",
        author ? "GIT_AUTHOR_EMAIL" : "GIT_COMMITTER_EMAIL"));
  }
  sig.name = std::move(*name);
  sig.email = std::move(*email);

  const char* date_variable = author ? "GIT_AUTHOR_DATE" : "GIT_COMMITTER_DATE";
  if (auto date = env_value(date_variable)) {
    auto parsed = parse_git_date(*date);
    if (!parsed) return base::error(fmt::format("invalid date format in {}: {}", date_variable, *date));
    sig.unix_seconds = parsed->first;
    sig.offset_minutes = parsed->second;
    return sig;
  }
  // The current time in the local offset, as libgit2 reckons it.
  git_signature* now = nullptr;
  if (git_signature_now(&now, "now", "now") != 0) return base::error(last_error());
  sig.unix_seconds = now->when.time;
  sig.offset_minutes = now->when.offset;
  git_signature_free(now);
  return sig;
}

base::Result<ObjectId> write_commit(git_repository& repo, const ObjectId& tree, const std::vector<ObjectId>& parents,
                                    std::string_view message, std::string_view action) {
  auto author = identity_signature(repo, IdentityRole::Author);
  if (!author.ok()) return base::error(fmt::format("Failed to {} through {}: {}", action, library_name, author.message()));
  auto committer = identity_signature(repo, IdentityRole::Committer);
  if (!committer.ok()) {
    return base::error(fmt::format("Failed to {} through {}: {}", action, library_name, committer.message()));
  }

  const git_oid tree_oid = to_oid(tree);
  git_tree* raw_tree = nullptr;
  if (git_tree_lookup(&raw_tree, &repo, &tree_oid) != 0) return failure(action);
  std::unique_ptr<git_tree, TreeFree> tree_object(raw_tree);

  std::vector<std::unique_ptr<git_commit, CommitFree>> parent_objects;
  std::vector<const git_commit*> parent_pointers;
  for (const ObjectId& parent : parents) {
    const git_oid oid = to_oid(parent);
    git_commit* raw = nullptr;
    if (git_commit_lookup(&raw, &repo, &oid) != 0) return failure(action);
    parent_objects.emplace_back(raw);
    parent_pointers.push_back(raw);
  }

  // As `git commit-tree -m` stores it: the message ends with a line end.
  std::string text(message);
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  git_oid written;
  if (git_commit_create(&written, &repo, nullptr, author->get(), committer->get(), nullptr, text.c_str(),
                        tree_object.get(), parent_pointers.size(), parent_pointers.data()) != 0) {
    return failure(action);
  }
  return from_oid(written);
}

base::Result<std::optional<ObjectId>> read_direct_ref(git_repository& repo, std::string_view name,
                                                      std::string_view action) {
  const std::string full(name);
  git_reference* raw = nullptr;
  const int rc = git_reference_lookup(&raw, &repo, full.c_str());
  if (rc == GIT_ENOTFOUND) return std::optional<ObjectId>();
  if (rc != 0) return failure(action);
  std::unique_ptr<git_reference, ReferenceFree> ref(raw);
  if (git_reference_type(ref.get()) != GIT_REFERENCE_DIRECT) return std::optional<ObjectId>();
  const git_oid* target = git_reference_target(ref.get());
  if (target == nullptr) return std::optional<ObjectId>();
  return std::optional<ObjectId>(from_oid(*target));
}

base::Result<ObjectId> commit_tree_id(git_repository& repo, const ObjectId& commit, std::string_view action) {
  const git_oid oid = to_oid(commit);
  git_commit* raw = nullptr;
  if (git_commit_lookup(&raw, &repo, &oid) != 0) return failure(action);
  std::unique_ptr<git_commit, CommitFree> object(raw);
  const git_oid* tree = git_commit_tree_id(object.get());
  if (tree == nullptr) return failure(action);
  return from_oid(*tree);
}

namespace {

struct ObjectFree {
  void operator()(git_object* o) const { git_object_free(o); }
};
struct BlobFree {
  void operator()(git_blob* b) const { git_blob_free(b); }
};

int collect_tree_file(const char* root, const git_tree_entry* entry, void* payload) {
  if (git_tree_entry_type(entry) == GIT_OBJECT_TREE) return 0;
  auto& files = *static_cast<std::vector<TreeFile>*>(payload);
  TreeFile file;
  file.path = std::string(root) + git_tree_entry_name(entry);
  file.mode = static_cast<std::uint32_t>(git_tree_entry_filemode_raw(entry));
  file.id = from_oid(*git_tree_entry_id(entry));
  files.push_back(std::move(file));
  return 0;
}

}  // namespace

base::Result<std::vector<TreeFile>> tree_files(git_repository& repo, const ObjectId& tree_or_commit,
                                               std::string_view action) {
  const git_oid oid = to_oid(tree_or_commit);
  git_object* raw = nullptr;
  if (git_object_lookup(&raw, &repo, &oid, GIT_OBJECT_ANY) != 0) return failure(action);
  std::unique_ptr<git_object, ObjectFree> object(raw);
  git_object* peeled = nullptr;
  if (git_object_peel(&peeled, object.get(), GIT_OBJECT_TREE) != 0) return failure(action);
  std::unique_ptr<git_object, ObjectFree> tree(peeled);
  std::vector<TreeFile> files;
  if (git_tree_walk(reinterpret_cast<git_tree*>(tree.get()), GIT_TREEWALK_PRE, collect_tree_file, &files) != 0) {
    return failure(action);
  }
  return files;
}

base::Result<std::string> read_blob(git_repository& repo, const ObjectId& blob, std::string_view action) {
  const git_oid oid = to_oid(blob);
  git_blob* raw = nullptr;
  if (git_blob_lookup(&raw, &repo, &oid) != 0) return failure(action);
  std::unique_ptr<git_blob, BlobFree> object(raw);
  const auto* bytes = static_cast<const char*>(git_blob_rawcontent(object.get()));
  return std::string(bytes, static_cast<std::size_t>(git_blob_rawsize(object.get())));
}

base::Status move_ref(git_repository& repo, std::string_view name, const ObjectId& new_id,
                      const std::optional<ObjectId>& expected_old, std::string_view log_message,
                      std::string_view action) {
  const std::string full(name);
  const std::string log(log_message);
  const git_oid target = to_oid(new_id);
  // The expected value is compared under the ref's lock; the zero id stands for "no
  // such ref", which libgit2 checks under the lock too (a plain create without force
  // tests for an existing ref before it takes the lock).
  git_oid absent;
  std::memset(&absent, 0, sizeof absent);
  git_reference* raw = nullptr;
  int rc = 0;
  if (expected_old) {
    const git_oid old = to_oid(*expected_old);
    rc = git_reference_create_matching(&raw, &repo, full.c_str(), &target, 1, &old, log.c_str());
    if (rc == GIT_ENOTFOUND) {
      git_error_clear();
      rc = git_reference_create_matching(&raw, &repo, full.c_str(), &target, 1, &absent, log.c_str());
    }
  } else {
    rc = git_reference_create_matching(&raw, &repo, full.c_str(), &target, 1, &absent, log.c_str());
  }
  // The ref is not what the caller saw: it moved meanwhile.
  if (rc == GIT_EMODIFIED) return base::error(base::ErrorKind::conflict, failure(action).message);
  if (rc != 0) return failure(action);
  git_reference_free(raw);
  return base::ok();
}

base::Result<bool> has_remote(const fs::path& path, std::string_view name) {
  auto opened = open_exactly(path);
  if (!opened.ok()) return opened.error();
  // Keys are read one by one: libgit2 1.5 leaks a match of every pattern its remote
  // listing and look-up apply to the configuration.
  git_config* config = nullptr;
  if (git_repository_config_snapshot(&config, opened->get()) != 0) {
    return base::error(fmt::format("libgit2 could not read the configuration of {}: {}", path.string(), last_error()));
  }
  bool found = false;
  for (const char* key : {"url", "pushurl"}) {
    git_config_entry* entry = nullptr;
    const std::string full = fmt::format("remote.{}.{}", name, key);
    if (git_config_get_entry(&entry, config, full.c_str()) == 0) {
      git_config_entry_free(entry);
      found = true;
      break;
    }
  }
  git_config_free(config);
  return found;
}

}  // namespace olvet::model::git_remote::git_library
