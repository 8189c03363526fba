/*
 * Reads and writes a git repository in-process through libgit2 and hands results back as
 * `base::Result` values. A snapshot is built upwards: blobs first, then a tree by `write_tree` or
 * `updated_tree`, then a commit that no ref names yet, and at last `move_ref`, which publishes it
 * if the ref still has the expected value. The second half answers questions about revisions,
 * configuration, history and remotes by git's own rules, and reports an error where the answer is
 * left to git. Functions that take a directory open the repository for that one call; the others
 * work on a repository the caller keeps open. Error text comes from libgit2's last error on the
 * thread, so it is read right after the failing call, and expected misses mostly clear it.
 */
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
  // `call_once` makes threads that arrive during the first call wait, so none uses libgit2 before
  // both the start-up and the option below are done.
  static std::once_flag once;
  std::call_once(once, [] {
    git_libgit2_init();
    // Strict creation reads back every object a new tree names, which doubles the
    // cost of a store snapshot; the ids we pass are of objects just written or read.
    git_libgit2_opts(GIT_OPT_ENABLE_STRICT_OBJECT_CREATION, 0);
  });
}

// libgit2 keeps the last error per thread and a later call may replace it, so the text is copied
// here. Call it straight after the call that failed.
std::string last_error() {
  const git_error* e = git_error_last();
  return e != nullptr && e->message != nullptr ? std::string(e->message) : std::string("unknown error");
}

// `action` is a verb phrase that completes "Failed to ...", such as "read HEAD". The libgit2 text
// is taken at this moment, so the failing call must be the latest one on this thread.
base::Error failure(std::string_view action) {
  return base::error(fmt::format("Failed to {} through {}: {}", action, library_name, last_error()));
}

// Opens the repository at exactly this path. With NO_SEARCH the parents are not tried, so a plain
// folder inside a checkout is an error here, while `discover_repository` would find the checkout
// around it.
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
  // The ids are copied byte for byte in both directions; a libgit2 whose id has another size must
  // stop the build here rather than cut ids short.
  static_assert(sizeof(oid.id) == sizeof(id.bytes));
  std::memcpy(id.bytes.data(), oid.id, id.bytes.size());
  return id;
}

git_oid to_oid(const ObjectId& id) {
  git_oid oid;
  std::memcpy(oid.id, id.bytes.data(), id.bytes.size());
  return oid;
}

// The deleters from here on let a `unique_ptr` own a libgit2 handle, so the many early error
// returns below release what was opened before them.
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

// Any failure to get the key reads as unset. A key written without "=" has a null value and comes
// back as an empty string, which still counts as set. The entry is freed only after its text was
// copied.
std::optional<std::string> config_value(git_config& config, const char* key) {
  git_config_entry* entry = nullptr;
  if (git_config_get_entry(&entry, &config, key) != 0) return std::nullopt;
  std::string value = entry->value != nullptr ? entry->value : "";
  git_config_entry_free(entry);
  return value;
}

// Refuses the empty string and signs, so a caller may go on to parse a number without meeting "-5"
// or nothing at all.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "+0130" as minutes east of UTC.
std::optional<int> zone_minutes(std::string_view zone) {
  // Exactly a sign and four digits, so the fixed indexes below are in range. "+0130" gives 1 * 60
  // + 30 = 90 and "-0330" gives -(3 * 60 + 30) = -210.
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
  // Without a space `find` gives npos: `seconds` is then the whole text and the zone is empty.
  const std::size_t space = rest.find(' ');
  const std::string_view seconds = rest.substr(0, space);
  const std::string_view zone =
      space == std::string_view::npos ? std::string_view() : base::unicode::trim_view(rest.substr(space));
  // Digits alone, with neither "@" nor a zone, are not taken as seconds and go on to the RFC 3339
  // parser. "@1700000000 +0100" gives the pair (1700000000, 60), and "@1700000000" gives
  // (1700000000, 0).
  if (all_digits(seconds) && (at || !zone.empty())) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    if (ec == std::errc() && end == seconds.data() + seconds.size()) {
      if (zone.empty()) return std::pair<std::int64_t, int>(value, 0);
      if (auto minutes = zone_minutes(zone)) return std::pair<std::int64_t, int>(value, *minutes);
    }
    // The text had the shape of git's form, so a bad zone or a number too large for 64 bits is a
    // refusal; it is not tried as another form.
    return std::nullopt;
  }
  if (auto dt = base::datetime::parse_rfc3339(text)) {
    // libgit2 counts offsets in minutes, the parser in seconds: 5400 becomes 90.
    return std::pair<std::int64_t, int>(dt->unix_seconds, dt->offset_seconds / 60);
  }
  return std::nullopt;
}

// Turns the identity into libgit2's own signature object. Its errors carry no action text, because
// `write_commit` puts the action in front of them.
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

// Opens the repository at the path and, when that is a linked worktree, replaces it by the main
// repository it belongs to. The caller so gets the main checkout's folder, whichever worktree was
// named; a bare repository has no folder.
base::Result<MainRepository> open_main_repository(const fs::path& path) {
  auto opened = open_exactly(path);
  if (!opened.ok()) return opened.error();
  Repository repo = std::move(opened).value();
  if (git_repository_is_worktree(repo.get()) == 1) {
    // The pointer belongs to the worktree's repository, which therefore stays open until the main
    // one has been opened; the assignment below closes it.
    const char* common = git_repository_commondir(repo.get());
    if (common == nullptr) {
      return base::error(fmt::format("libgit2 found no main repository for the worktree at {}", path.string()));
    }
    auto main = open_exactly(common);
    if (!main.ok()) return main.error();
    repo = std::move(main).value();
  }
  // Also a pointer into the repository object; it is copied into a path before the handle is moved
  // into the result.
  const char* workdir = git_repository_workdir(repo.get());
  std::optional<fs::path> dir;
  if (workdir != nullptr) dir = fs::path(workdir);
  return MainRepository{std::move(repo), std::move(dir)};
}

// The repository is open just for this question and closes on return; the path is moved out first.
// Nothing means that the main repository is bare.
base::Result<std::optional<fs::path>> main_worktree_dir(const fs::path& path) {
  auto main = open_main_repository(path);
  if (!main.ok()) return main.error();
  return std::move(main->workdir);
}

base::Result<Repository> open_repository(const fs::path& path) { return open_exactly(path); }

std::string ObjectId::hex() const {
  const git_oid oid = to_oid(*this);
  // One byte more than the digits, for the NUL that libgit2 writes; the returned string leaves it
  // out.
  char text[GIT_OID_HEXSZ + 1];
  git_oid_tostr(text, sizeof text, &oid);
  return std::string(text, GIT_OID_HEXSZ);
}

// The id git would give a blob of these bytes, without a repository and without storing anything,
// so content can be compared with a stored id. As no repository need be open yet, the library is
// started here.
ObjectId blob_id(std::string_view bytes) {
  ensure_initialised();
  git_oid oid;
  // Hashing a buffer in memory cannot fail.
  (void)git_odb_hash(&oid, bytes.data(), bytes.size(), GIT_OBJECT_BLOB);
  return from_oid(oid);
}

// False also when the object database cannot be opened, so false does not prove that the object is
// missing.
bool has_object(git_repository& repo, const ObjectId& id) {
  git_odb* odb = nullptr;
  if (git_repository_odb(&odb, &repo) != 0) return false;
  const git_oid oid = to_oid(id);
  const bool found = git_odb_exists(odb, &oid) == 1;
  git_odb_free(odb);
  return found;
}

base::Result<ObjectId> write_blob(git_repository& repo, std::string_view bytes, std::string_view action) {
  // Straight to the object database: it hashes first and only freshens an object it
  // already has, where the blob writer streams every blob through a temporary file.
  git_odb* odb = nullptr;
  if (git_repository_odb(&odb, &repo) != 0) return failure(action);
  git_oid oid;
  // The same bytes give the same id, so writing a blob twice is harmless and callers need no
  // look-up before it.
  const int rc = git_odb_write(&oid, odb, bytes.data(), bytes.size(), GIT_OBJECT_BLOB);
  git_odb_free(odb);
  if (rc != 0) return failure(action);
  return from_oid(oid);
}

// Writes one folder level from scratch; a subfolder must be written first and passed as an entry
// with its id. The builder sorts the entries into git's order, so the caller's order does not
// matter, and no entries at all give the empty tree, which `updated_tree` relies on.
base::Result<ObjectId> write_tree(git_repository& repo, const std::vector<TreeEntry>& entries, std::string_view action) {
  git_treebuilder* raw = nullptr;
  if (git_treebuilder_new(&raw, &repo, nullptr) != 0) return failure(action);
  std::unique_ptr<git_treebuilder, TreeBuilderFree> builder(raw);
  for (const auto& entry : entries) {
    const git_oid oid = to_oid(entry.id);
    // With strict creation switched off at start-up, libgit2 does not check here that the id names
    // a stored object. The caller must have written or read it.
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
  // The length is tested first because libgit2 would take a shorter text and fill the rest of the
  // id with zeros, which would pass for a real id. Whether the object exists is not looked at.
  if (hex.size() != GIT_OID_HEXSZ ||
      !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
    return std::nullopt;
  }
  ensure_initialised();
  git_oid oid;
  if (git_oid_fromstrn(&oid, hex.data(), hex.size()) != 0) return std::nullopt;
  return from_oid(oid);
}

// Finds who and when for one role. Name and email are looked up separately, each from the
// environment, then the role's own key, then the `user` key, so the name may come from one source
// and the email from another.
base::Result<Signature> commit_identity(git_repository& repo, IdentityRole role) {
  const bool author = role == IdentityRole::Author;
  git_config* raw = nullptr;
  // A snapshot, so that the look-ups below see one state of the configuration even while another
  // process edits it.
  if (git_repository_config_snapshot(&raw, &repo) != 0) return base::error(last_error());
  Config config(raw);

  Signature sig;
  // A variable that is set but empty counts as a value and ends the search; the configuration is
  // then not asked.
  std::optional<std::string> name = env_value(author ? "GIT_AUTHOR_NAME" : "GIT_COMMITTER_NAME");
  if (!name) name = config_value(*config, author ? "author.name" : "committer.name");
  if (!name) name = config_value(*config, "user.name");
  std::optional<std::string> email = env_value(author ? "GIT_AUTHOR_EMAIL" : "GIT_COMMITTER_EMAIL");
  if (!email) email = config_value(*config, author ? "author.email" : "committer.email");
  if (!email) email = config_value(*config, "user.email");
  // The last resort, for the email alone; there is no such fallback for the name.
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
    // A date that cannot be read is an error and does not fall back to the present, so a script
    // that fixes its dates never gets a commit with another time unnoticed.
    if (!parsed) return base::error(fmt::format("invalid date format in {}: {}", date_variable, *date));
    sig.unix_seconds = parsed->first;
    sig.offset_minutes = parsed->second;
    return sig;
  }
  // The current time in the local offset, as libgit2 reckons it.
  git_signature* now = nullptr;
  // The name and email are dummies; just the time and offset are taken from this signature.
  if (git_signature_now(&now, "now", "now") != 0) return base::error(last_error());
  sig.unix_seconds = now->when.time;
  sig.offset_minutes = now->when.offset;
  git_signature_free(now);
  return sig;
}

// Writes a commit object and moves no ref: until `move_ref` points something at it, nothing leads
// to the commit. The parents keep their order, and an empty list makes a root commit.
base::Result<ObjectId> write_commit(git_repository& repo, const ObjectId& tree, const std::vector<ObjectId>& parents,
                                    std::string_view message, std::string_view action) {
  // Each role resolves its own identity and date, so the two times may differ when one date
  // variable is set or a second passes between the calls.
  auto author = identity_signature(repo, IdentityRole::Author);
  if (!author.ok()) return base::reworded(author.error(), fmt::format("Failed to {} through {}: {}", action, library_name, author.message()));
  auto committer = identity_signature(repo, IdentityRole::Committer);
  if (!committer.ok()) {
    return base::reworded(committer.error(), fmt::format("Failed to {} through {}: {}", action, library_name, committer.message()));
  }

  const git_oid tree_oid = to_oid(tree);
  git_tree* raw_tree = nullptr;
  // The look-up also fails for an id that is missing or is no tree, so a commit without a readable
  // tree is not written.
  if (git_tree_lookup(&raw_tree, &repo, &tree_oid) != 0) return failure(action);
  std::unique_ptr<git_tree, TreeFree> tree_object(raw_tree);

  // Two lists for one set of parents: the first owns the commits, the second is the plain pointer
  // array libgit2 wants. The owners must live until `git_commit_create` has returned.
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
  // "fix" is stored as "fix" plus a line end, a text that ends with one stays as it is, and an
  // empty message stays empty.
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  git_oid written;
  // The null after the repository is the ref to update, and the one before the text is the
  // encoding, which leaves git's default of UTF-8.
  if (git_commit_create(&written, &repo, nullptr, author->get(), committer->get(), nullptr, text.c_str(),
                        tree_object.get(), parent_pointers.size(), parent_pointers.data()) != 0) {
    return failure(action);
  }
  return from_oid(written);
}

// Reads a full ref name such as "refs/heads/main" without following symbolic refs. A missing ref
// and a symbolic one both give nothing; an error means that the ref could not be read.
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

// Takes a commit's id alone; unlike `tree_of` it peels nothing, so the id of a tree or a tag is a
// failure.
base::Result<ObjectId> commit_tree_id(git_repository& repo, const ObjectId& commit, std::string_view action) {
  const git_oid oid = to_oid(commit);
  git_commit* raw = nullptr;
  if (git_commit_lookup(&raw, &repo, &oid) != 0) return failure(action);
  std::unique_ptr<git_commit, CommitFree> object(raw);
  // Points into the commit object, so the id is copied before that object is freed on return.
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

// Called by libgit2 for each entry of the walk. Returning 0 for a folder lets the walk go down
// into it without listing it; symbolic links and submodule entries are no trees and so are listed
// like files.
int collect_tree_file(const char* root, const git_tree_entry* entry, void* payload) {
  if (git_tree_entry_type(entry) == GIT_OBJECT_TREE) return 0;
  auto& files = *static_cast<std::vector<TreeFile>*>(payload);
  TreeFile file;
  // `root` is the folder's path with its final slash, or empty at the top: "src/" and "a.cpp" give
  // "src/a.cpp".
  file.path = std::string(root) + git_tree_entry_name(entry);
  // The raw mode is the number as stored; libgit2's other getter would round unusual modes to the
  // standard ones.
  file.mode = static_cast<std::uint32_t>(git_tree_entry_filemode_raw(entry));
  file.id = from_oid(*git_tree_entry_id(entry));
  files.push_back(std::move(file));
  return 0;
}

}  // namespace

namespace {

// The tree of a tree or a commit.
base::Result<std::unique_ptr<git_tree, TreeFree>> tree_of(git_repository& repo, const ObjectId& id,
                                                          std::string_view action) {
  const git_oid oid = to_oid(id);
  git_object* raw = nullptr;
  if (git_object_lookup(&raw, &repo, &oid, GIT_OBJECT_ANY) != 0) return failure(action);
  std::unique_ptr<git_object, ObjectFree> object(raw);
  git_object* peeled = nullptr;
  // A tree peels to itself, a commit to its tree and a tag to what it names in the end; a blob
  // fails. The peeled object has an owner of its own, so `object` may be freed on return.
  if (git_object_peel(&peeled, object.get(), GIT_OBJECT_TREE) != 0) return failure(action);
  // libgit2's typed objects are `git_object`s underneath, and the peel has just ensured that this
  // one is a tree.
  return std::unique_ptr<git_tree, TreeFree>(reinterpret_cast<git_tree*>(peeled));
}

}  // namespace

base::Result<std::vector<TreeFile>> tree_files(git_repository& repo, const ObjectId& tree_or_commit,
                                               std::string_view action) {
  auto tree = tree_of(repo, tree_or_commit, action);
  if (!tree.ok()) return tree.error();
  std::vector<TreeFile> files;
  // Pre-order visits a folder's contents where the folder itself stands, so the files come out in
  // tree order with paths relative to the starting tree.
  if (git_tree_walk(tree->get(), GIT_TREEWALK_PRE, collect_tree_file, &files) != 0) {
    return failure(action);
  }
  return files;
}

namespace {

// For entries that `git_tree_entry_bypath` returns, which the caller owns. Entries got by index
// belong to their tree and must not be freed.
struct TreeEntryFree {
  void operator()(git_tree_entry* e) const { git_tree_entry_free(e); }
};

}  // namespace

namespace {

// One entry of a tree object as its bytes hold it: "<mode> <name>\0<20-byte id>".
struct RawEntry {
  std::string mode;  // as stored, so an entry left alone keeps its bytes
  // A view into the bytes of the tree object that was read; that object must outlive the entry.
  std::string_view name;
  std::string owned_name;  // the name of an entry a change added
  ObjectId id;
  // Marked first and erased in one pass after the changes are made, so the list is not shifted for
  // each removal.
  bool removed = false;

  // An entry that was added has its own name and an entry from the base has none, so an empty
  // `owned_name` also tells the two kinds apart.
  std::string_view entry_name() const { return owned_name.empty() ? name : std::string_view(owned_name); }
  // Tree objects store a folder's mode without a leading zero, and `mode_text` writes it in the
  // same way.
  bool is_tree() const { return mode == "40000"; }
};

// git's tree order: byte order of the names, a folder's as if it ended in "/".
bool tree_before(const RawEntry& a, const RawEntry& b) {
  const std::string_view x = a.entry_name();
  const std::string_view y = b.entry_name();
  const std::size_t n = std::min(x.size(), y.size());
  if (const int c = std::memcmp(x.data(), y.data(), n); c != 0) return c < 0;
  // The byte after the shared part decides. File "a" sorts before "a.b", since NUL is less than
  // "."; folder "a" sorts after it, since "/" is greater than ".".
  const auto next = [n](std::string_view name, bool tree) -> unsigned char {
    return name.size() > n ? static_cast<unsigned char>(name[n]) : (tree ? '/' : '\0');
  };
  return next(x, a.is_tree()) < next(y, b.is_tree());
}

// Octal digits without a prefix, as tree objects hold them: the number 33188 becomes "100644".
std::string mode_text(EntryMode mode) { return fmt::format("{:o}", static_cast<std::uint32_t>(mode)); }

struct OdbFree {
  void operator()(git_odb* odb) const { git_odb_free(odb); }
};
struct OdbObjectFree {
  void operator()(git_odb_object* object) const { git_odb_object_free(object); }
};

// A folder's changes: each path below it, split at its first component.
struct LevelChange {
  std::string rest;  // below the first component; empty for the entry itself
  // Not owned: it points into the list given to `updated_tree`, which outlives the whole
  // recursion.
  const PathChange* change;
};

// The tree `base` (none: no entries) with the changes below it made, written straight
// from the base's bytes: only the entries changed are looked at, the others copied as
// they are. Nothing when no entry is left.
base::Result<std::optional<ObjectId>> spliced_tree(git_repository& repo, git_odb& odb, const std::optional<ObjectId>& base,
                                                   const std::vector<LevelChange>& changes, std::string_view action) {
  // Declared outside the block below because the names in `entries` point into its bytes until the
  // new tree has been put together.
  std::unique_ptr<git_odb_object, OdbObjectFree> object;
  std::vector<RawEntry> entries;
  if (base) {
    const git_oid oid = to_oid(*base);
    git_odb_object* raw = nullptr;
    if (git_odb_read(&raw, &odb, &oid) != 0) return failure(action);
    object.reset(raw);
    // The database returns any kind of object. The id may come from a change that puts a ready
    // tree in place, so its kind is checked before the bytes are parsed.
    if (git_odb_object_type(raw) != GIT_OBJECT_TREE) {
      return base::error(fmt::format("Failed to {} through {}: {} is no tree", action, library_name, base->hex()));
    }
    const char* at = static_cast<const char*>(git_odb_object_data(raw));
    const char* end = at + git_odb_object_size(raw);
    entries.reserve(git_odb_object_size(raw) / 32 + 1);  // an entry takes at least 28 bytes; most of a store's, 40
    while (at < end) {
      // The mode ends at the first space and the name at the first NUL after it, so a name with
      // spaces stays whole.
      const char* space = static_cast<const char*>(std::memchr(at, ' ', static_cast<std::size_t>(end - at)));
      const char* nul = space == nullptr ? nullptr
                                         : static_cast<const char*>(std::memchr(space, '\0', static_cast<std::size_t>(end - space)));
      // 21 is the NUL itself and the 20 bytes of the id. With fewer bytes left, the copy below
      // would read past the end of the object.
      if (nul == nullptr || end - nul < 21) {
        return base::error(fmt::format("Failed to {} through {}: tree {} is damaged", action, library_name, base->hex()));
      }
      RawEntry entry;
      entry.mode.assign(at, space);
      entry.name = std::string_view(space + 1, static_cast<std::size_t>(nul - space - 1));
      std::memcpy(entry.id.bytes.data(), nul + 1, entry.id.bytes.size());
      entries.push_back(std::move(entry));
      at = nul + 21;
    }
  }
  // The changes by the entry they touch, in the order given.
  std::vector<std::pair<std::string, std::vector<LevelChange>>> touched;
  for (const LevelChange& c : changes) {
    // "a/b/c" gives the first part "a" and the rest "b/c", which the call for folder "a" splits
    // again. A path without a slash has an empty rest: the change is for that entry itself.
    const std::size_t slash = c.rest.find('/');
    std::string first = c.rest.substr(0, slash);
    // An empty part comes from a leading or a doubled slash. For "a//b" this level accepts "a" and
    // the call for its folder refuses the empty part. git allows none of these as entry names.
    if (first.empty() || first == "." || first == "..") {
      return base::error(fmt::format("Failed to {} through {}: invalid path {}", action, library_name, c.change->path));
    }
    // Groups keep the order in which their names first appear, and the changes within one group
    // keep the caller's order, on which the rule "the last one wins" depends.
    auto it = std::find_if(touched.begin(), touched.end(), [&](const auto& t) { return t.first == first; });
    if (it == touched.end()) it = touched.insert(touched.end(), {first, {}});
    it->second.push_back(LevelChange{slash == std::string::npos ? std::string() : c.rest.substr(slash + 1), c.change});
  }
  bool added = false;
  for (const auto& touch : touched) {
    const std::string& name = touch.first;
    const std::vector<LevelChange>& below = touch.second;
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const RawEntry& e) { return !e.removed && e.entry_name() == name; });
    std::optional<ObjectId> id;
    std::string mode;
    // The last change of the entry itself wins; changes below it make it a folder.
    const PathChange* own = nullptr;
    std::vector<LevelChange> inside;
    for (const LevelChange& c : below) {
      if (c.rest.empty()) {
        // A change of the entry itself makes the earlier ones below it meaningless, while later
        // ones build on it: removing "a" and then writing "a/b" leaves a folder "a" that holds
        // just "b".
        own = c.change;
        inside.clear();
      } else {
        inside.push_back(c);
      }
    }
    if (!inside.empty()) {
      std::optional<ObjectId> sub;
      // Chooses what the folder starts from: the tree that the last change of the entry put there,
      // or the existing folder when no change named the entry itself. Otherwise it starts empty,
      // as where a file becomes a folder.
      if (own != nullptr && own->blob && own->mode == EntryMode::Tree) {
        sub = own->blob;
      } else if (own == nullptr && found != entries.end() && found->is_tree()) {
        sub = found->id;
      }
      // One level of recursion per path part. Subfolders are written before the folder that names
      // them, and folders no change touches are never read.
      auto made = spliced_tree(repo, odb, sub, inside, action);
      if (!made.ok()) return made.error();
      // The inner call gives nothing when the folder has no entries left. git keeps no empty
      // folders, so the entry then goes away too, and this can repeat up to the top.
      id = *made;
      mode = mode_text(EntryMode::Tree);
    } else if (own != nullptr && own->blob) {
      id = own->blob;
      mode = mode_text(own->mode);
    }
    // No id means that the entry was removed or its folder became empty. If the base had no such
    // entry, there is nothing to do.
    if (!id) {
      if (found != entries.end()) found->removed = true;
      continue;
    }
    // While a folder stays a folder or a file a file, its place in the order is the same, so the
    // entry is changed where it stands and no sorting is needed.
    if (found != entries.end() && found->is_tree() == (mode == "40000")) {
      found->id = *id;
      found->mode = std::move(mode);
      continue;
    }
    if (found != entries.end()) found->removed = true;  // a file becomes a folder, or back
    // New entries go to the end of the list, behind those of the base; the merge below depends on
    // the added ones forming one run there.
    RawEntry entry;
    entry.owned_name = name;
    entry.mode = std::move(mode);
    entry.id = *id;
    entries.push_back(std::move(entry));
    added = true;
  }
  std::erase_if(entries, [](const RawEntry& e) { return e.removed; });
  if (entries.empty()) return std::optional<ObjectId>();
  if (added) {
    // The base's entries are in tree order already: the few added ones, sorted, are
    // merged in rather than every entry sorted again.
    const auto first_added = std::find_if(entries.begin(), entries.end(), [](const RawEntry& e) { return !e.owned_name.empty(); });
    // A base tree that is not in git's order would break the merge, whose two halves must be
    // sorted; in that case the whole list is sorted.
    if (std::is_sorted(entries.begin(), first_added, tree_before)) {
      std::stable_sort(first_added, entries.end(), tree_before);
      std::inplace_merge(entries.begin(), first_added, entries.end(), tree_before);
    } else {
      std::stable_sort(entries.begin(), entries.end(), tree_before);
    }
  }
  std::string bytes;
  std::size_t size = 0;
  // 22 is the space, the NUL and the 20 id bytes of one entry, so the text is allocated once at
  // its exact size.
  for (const RawEntry& e : entries) size += e.mode.size() + e.entry_name().size() + 22;
  bytes.reserve(size);
  for (const RawEntry& e : entries) {
    bytes += e.mode;
    bytes += ' ';
    bytes += e.entry_name();
    bytes += '\0';
    bytes.append(reinterpret_cast<const char*>(e.id.bytes.data()), e.id.bytes.size());
  }
  git_oid written;
  if (git_odb_write(&written, &odb, bytes.data(), bytes.size(), GIT_OBJECT_TREE) != 0) return failure(action);
  return std::optional<ObjectId>(from_oid(written));
}

}  // namespace

// Applies path changes on top of a base tree and returns the new tree's id, leaving the base
// untouched in the database. No base means starting from nothing. Changes are applied in the order
// given, so a later one for the same path wins.
base::Result<ObjectId> updated_tree(git_repository& repo, const std::optional<ObjectId>& base,
                                    const std::vector<PathChange>& changes, std::string_view action) {
  ensure_initialised();
  git_odb* raw = nullptr;
  if (git_repository_odb(&raw, &repo) != 0) return failure(action);
  std::unique_ptr<git_odb, OdbFree> odb(raw);
  std::optional<ObjectId> start = base;
  if (base) {
    // A commit stands for its tree; a tree is taken as it is, without parsing it.
    const git_oid oid = to_oid(*base);
    std::size_t size = 0;
    git_object_t type = GIT_OBJECT_INVALID;
    // Reads the kind and size of the object without keeping its content, which `spliced_tree`
    // reads itself where it needs it.
    if (git_odb_read_header(&size, &type, odb.get(), &oid) != 0) return failure(action);
    if (type != GIT_OBJECT_TREE) {
      auto found = tree_of(repo, *base, action);
      if (!found.ok()) return found.error();
      // The id is copied while `found` still holds the tree it points into.
      start = from_oid(*git_tree_id(found->get()));
    }
  }
  // Without changes the base's own tree is the answer and nothing is written; with no base either,
  // it is the empty tree.
  if (changes.empty()) {
    if (start) return *start;
    return write_tree(repo, {}, action);
  }
  std::vector<LevelChange> level;
  level.reserve(changes.size());
  // At the top the whole path is the rest; the addresses stay valid because `changes` is not
  // altered during the call.
  for (const PathChange& change : changes) level.push_back(LevelChange{change.path, &change});
  auto made = spliced_tree(repo, *odb, start, level, action);
  if (!made.ok()) return made.error();
  if (*made) return **made;
  return write_tree(repo, {}, action);  // every entry removed leaves the empty tree
}

// Lists one level: a folder is an entry with its own id and is not entered, unlike in
// `tree_files`.
base::Result<std::vector<TreeEntry>> tree_entries(git_repository& repo, const ObjectId& tree, std::string_view action) {
  auto found = tree_of(repo, tree, action);
  if (!found.ok()) return found.error();
  const std::size_t n = git_tree_entrycount(found->get());
  std::vector<TreeEntry> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const git_tree_entry* e = git_tree_entry_byindex(found->get(), i);
    out.push_back(TreeEntry{git_tree_entry_name(e), static_cast<EntryMode>(git_tree_entry_filemode_raw(e)),
                            from_oid(*git_tree_entry_id(e))});
  }
  return out;
}

// Compares one level of two trees. A missing side counts as an empty tree, an entry that is gone
// comes without an id, and a new or changed one comes with its new id. From {a, b} to {b changed,
// c} the result is a without an id, then b and c with theirs.
base::Result<std::vector<EntryChange>> changed_entries(git_repository& repo, const std::optional<ObjectId>& before,
                                                       const std::optional<ObjectId>& after, std::string_view action) {
  std::unique_ptr<git_tree, TreeFree> a;
  std::unique_ptr<git_tree, TreeFree> b;
  if (before) {
    auto found = tree_of(repo, *before, action);
    if (!found.ok()) return found.error();
    a = std::move(found).value();
  }
  if (after) {
    auto found = tree_of(repo, *after, action);
    if (!found.ok()) return found.error();
    b = std::move(found).value();
  }
  const std::size_t na = a ? git_tree_entrycount(a.get()) : 0;
  const std::size_t nb = b ? git_tree_entrycount(b.get()) : 0;
  std::vector<EntryChange> out;
  // Both lists are in git's tree order; a name in one list and not the other sorts
  // between the neighbours of the other, so a walk by name comparison lines them up.
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < na || j < nb) {
    const git_tree_entry* ea = i < na ? git_tree_entry_byindex(a.get(), i) : nullptr;
    const git_tree_entry* eb = j < nb ? git_tree_entry_byindex(b.get(), j) : nullptr;
    int order = 0;
    // The list that has run out counts as greater, so what is left of the other one is reported
    // entry by entry.
    if (ea == nullptr) {
      order = 1;
    } else if (eb == nullptr) {
      order = -1;
    } else {
      order = git_tree_entry_cmp(ea, eb);
    }
    if (order < 0) {
      out.push_back(EntryChange{git_tree_entry_name(ea), std::nullopt});
      ++i;
    } else if (order > 0) {
      out.push_back(EntryChange{git_tree_entry_name(eb), from_oid(*git_tree_entry_id(eb))});
      ++j;
    } else {
      // The mode is compared too, so a file that merely became executable counts as changed. A
      // folder's id changes with anything below it, so one comparison covers its whole content.
      if (git_oid_cmp(git_tree_entry_id(ea), git_tree_entry_id(eb)) != 0 ||
          git_tree_entry_filemode_raw(ea) != git_tree_entry_filemode_raw(eb)) {
        out.push_back(EntryChange{git_tree_entry_name(eb), from_oid(*git_tree_entry_id(eb))});
      }
      ++i;
      ++j;
    }
  }
  return out;
}

// Looks up a path such as "a/b/c" through the folders and gives the entry's id, be it a file or a
// folder. A path that is not there is nothing, not an error.
base::Result<std::optional<ObjectId>> entry_at(git_repository& repo, const ObjectId& tree_or_commit,
                                               std::string_view path, std::string_view action) {
  auto tree = tree_of(repo, tree_or_commit, action);
  if (!tree.ok()) return tree.error();
  git_tree_entry* raw = nullptr;
  const std::string p(path);
  const int rc = git_tree_entry_bypath(&raw, tree->get(), p.c_str());
  if (rc == GIT_ENOTFOUND) {
    // A missing path is an ordinary answer, so its message is dropped and cannot turn up in a
    // later, unrelated error.
    git_error_clear();
    return std::optional<ObjectId>();
  }
  if (rc != 0) return failure(action);
  std::unique_ptr<git_tree_entry, TreeEntryFree> entry(raw);
  return std::optional<ObjectId>(from_oid(*git_tree_entry_id(entry.get())));
}

base::Result<std::string> read_blob(git_repository& repo, const ObjectId& blob, std::string_view action) {
  const git_oid oid = to_oid(blob);
  git_blob* raw = nullptr;
  if (git_blob_lookup(&raw, &repo, &oid) != 0) return failure(action);
  std::unique_ptr<git_blob, BlobFree> object(raw);
  const auto* bytes = static_cast<const char*>(git_blob_rawcontent(object.get()));
  // Built from pointer and size because a blob may contain NUL bytes; the copy outlives the blob
  // object.
  return std::string(bytes, static_cast<std::size_t>(git_blob_rawsize(object.get())));
}

// Sets a ref to `new_id` on condition that it still has the value the caller read. `expected_old`
// left out means that the ref must not exist. Two processes that started from the same value
// cannot both succeed: the second gets a `conflict` error.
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
    // The 1 is libgit2's force flag. Without it an existing ref would be refused outright; the
    // guard against overwriting is the comparison with the old id.
    rc = git_reference_create_matching(&raw, &repo, full.c_str(), &target, 1, &old, log.c_str());
    if (rc == GIT_ENOTFOUND) {
      git_error_clear();
      // An old value was expected but the ref is gone. The ref is then created, again on the
      // condition that it does not exist, so a ref another process makes in between is not
      // overwritten.
      rc = git_reference_create_matching(&raw, &repo, full.c_str(), &target, 1, &absent, log.c_str());
    }
  } else {
    rc = git_reference_create_matching(&raw, &repo, full.c_str(), &target, 1, &absent, log.c_str());
  }
  // The ref is not what the caller saw: it moved meanwhile.
  if (rc == GIT_EMODIFIED) return base::error(base::ErrorKind::conflict, failure(action).message);
  // A killed git leaves its lock file behind, and only a person can tell that none runs.
  if (rc == GIT_ELOCKED) {
    // The lock lies beside the ref in the directory all worktrees share: "refs/heads/main" gives
    // "refs/heads/main.lock" there.
    const fs::path lock = fs::path(git_repository_commondir(&repo)) / (full + ".lock");
    return base::error(fmt::format(
        "Failed to {} through {}: {} exists, so a git process is updating {} or one was stopped while it did. If no git "
        "runs in this repository, remove that file; `olvet doctor --fix` then commits what was saved in .olvet/.",
        action, library_name, lock.lexically_normal().string(), full));
  }
  if (rc != 0) return failure(action);
  git_reference_free(raw);
  return base::ok();
}

// Opens exactly this path, so the remotes of a repository further up are not reported for a folder
// inside it.
base::Result<bool> has_remote(const fs::path& path, std::string_view name) {
  auto opened = open_exactly(path);
  if (!opened.ok()) return opened.error();
  return has_remote(**opened, name);
}

base::Result<bool> has_remote(git_repository& repo, std::string_view name) {
  // Keys are read one by one: libgit2 1.5 leaks a match of every pattern its remote
  // listing and look-up apply to the configuration.
  git_config* config = nullptr;
  if (git_repository_config_snapshot(&config, &repo) != 0) {
    const char* dir = git_repository_path(&repo);
    return base::error(fmt::format("libgit2 could not read the configuration of {}: {}", dir != nullptr ? dir : "",
                                   last_error()));
  }
  bool found = false;
  // Either address is enough. A section that holds other keys, such as fetch rules without an
  // address, does not count as a remote here.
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

// ----- reads --------------------------------------------------------------------------

namespace {

bool is_full_hex(std::string_view s) {
  return s.size() == GIT_OID_HEXSZ &&
         std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::string lower(std::string_view s) {
  std::string out(s);
  // `tolower` is undefined for negative values, hence the cast; it matters for bytes from 0x80 on
  // where `char` is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Ways a revision fails to name one object; anything else is a repository that
// cannot be read.
bool names_nothing(int rc) {
  return rc == GIT_ENOTFOUND || rc == GIT_EINVALIDSPEC || rc == GIT_EAMBIGUOUS || rc == GIT_EPEEL ||
         rc == GIT_EUNBORNBRANCH;
}

using Object = std::unique_ptr<git_object, ObjectFree>;

// The id the ref `name` (as git's short names find it) ends at, whether or not the
// repository has that object; nothing when no ref has the name or it leads nowhere.
std::optional<ObjectId> ref_target(git_repository& repo, std::string_view name) {
  const std::string text(name);
  git_reference* ref = nullptr;
  // Tries the name as given and then under the usual prefixes, so "main" finds "refs/heads/main".
  if (git_reference_dwim(&ref, &repo, text.c_str()) != 0) {
    git_error_clear();
    return std::nullopt;
  }
  git_reference* direct = nullptr;
  // Follows symbolic refs to one that holds an id. This fails where the chain ends at a branch
  // without commits, and the answer is then nothing.
  const int rc = git_reference_resolve(&direct, ref);
  git_reference_free(ref);
  if (rc != 0) {
    git_error_clear();
    return std::nullopt;
  }
  std::optional<ObjectId> id;
  if (const git_oid* target = git_reference_target(direct)) id = from_oid(*target);
  git_reference_free(direct);
  return id;
}

// Three outcomes: the object, nothing when the revision names no single object, and an error when
// the repository could not be read. The object is not peeled, so an annotated tag comes back as
// the tag.
base::Result<std::optional<Object>> revision_object(git_repository& repo, std::string_view revision) {
  const std::string spec(revision);
  // An option is never a revision (git's --end-of-options); libgit2 1.5 leaks on some.
  if (revision.starts_with('-')) return std::optional<Object>();
  // Such a revision names nothing, as for git; libgit2 1.5 would also leak the reference.
  const std::string_view base = revision.substr(0, revision.find_first_of("^~:"));
  // "main~2" is checked by its base "main". An empty base, as in ":path", and one with "@", as in
  // "HEAD@{1}", are no plain ref names and go straight to libgit2's parser.
  if (!base.empty() && base.find('@') == std::string_view::npos) {
    if (const auto id = ref_target(repo, base); id && !has_object(repo, *id)) return std::optional<Object>();
  }
  git_object* raw = nullptr;
  const int rc = git_revparse_single(&raw, &repo, spec.c_str());
  if (rc == 0) return std::optional<Object>(Object(raw));
  if (names_nothing(rc)) {
    git_error_clear();
    return std::optional<Object>();
  }
  return failure(fmt::format("resolve the revision {}", spec));
}

// A configuration entry as git compares keys: section and variable in lower case, the
// subsection as written. No value: the key was set without "=".
struct ConfigEntry {
  std::string name;
  std::optional<std::string> value;
};

// "Branch.Feature/X.Merge" becomes "branch.Feature/X.merge". With a single dot the middle is
// empty, so "User.Name" becomes "user.name". Keys have to pass through here before they are
// compared with entry names.
std::string normalised_key(std::string_view key) {
  const std::size_t first = key.find('.');
  const std::size_t last = key.rfind('.');
  if (first == std::string_view::npos) return lower(key);
  return lower(key.substr(0, first)) + std::string(key.substr(first, last - first)) + lower(key.substr(last));
}

// Unset, or set to a text git does not read as a boolean, is false; "1", "true", "yes" and "on"
// are true.
bool is_true_flag(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return false;
  int out = 0;
  return git_config_parse_bool(&out, v) == 0 && out != 0;
}

// The entry is valid during the callback alone, so its texts are copied. Returning 0 keeps the
// iteration going.
int collect_config_entry(const git_config_entry* entry, void* payload) {
  auto& entries = *static_cast<std::vector<ConfigEntry>*>(payload);
  ConfigEntry e;
  e.name = entry->name;  // libgit2 gives it normalised already
  if (entry->value != nullptr) e.value = std::string(entry->value);
  entries.push_back(std::move(e));
  return 0;
}

// The files git reads, in its order; a file that is absent or no regular file (as
// /dev/null) adds nothing.
base::Result<std::vector<ConfigEntry>> read_config(git_repository& repo, bool local_only) {
  // Starts from an empty configuration and adds the files one by one, so that the environment
  // variables that replace or skip a file are honoured as they are now.
  git_config* raw = nullptr;
  if (git_config_new(&raw) != 0) return failure("read the configuration");
  Config config(raw);
  auto add = [&](const fs::path& file, git_config_level_t level) -> base::Status {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return base::ok();
    if (git_config_add_file_ondisk(config.get(), file.c_str(), level, &repo, 0) != 0) {
      return failure(fmt::format("read the configuration file {}", file.string()));
    }
    return base::ok();
  };
  // The shared directory, as linked worktrees have no "config" of their own.
  const fs::path common(git_repository_commondir(&repo));
  if (!local_only) {
    if (!is_true_flag("GIT_CONFIG_NOSYSTEM")) {
      // When set, this file replaces /etc/gitconfig. Set to an empty text it names no regular
      // file, so no system file is read at all.
      if (auto system = env_value("GIT_CONFIG_SYSTEM")) {
        if (auto st = add(*system, GIT_CONFIG_LEVEL_SYSTEM); !st.ok()) return st.error();
      } else if (auto st = add("/etc/gitconfig", GIT_CONFIG_LEVEL_SYSTEM); !st.ok()) {
        return st.error();
      }
    }
    // When set, it stands for both per-user files; neither the XDG file nor ~/.gitconfig is read
    // then.
    if (auto global = env_value("GIT_CONFIG_GLOBAL")) {
      if (auto st = add(*global, GIT_CONFIG_LEVEL_GLOBAL); !st.ok()) return st.error();
    } else {
      const auto home = env_value("HOME");
      auto xdg = env_value("XDG_CONFIG_HOME");
      // XDG_CONFIG_HOME replaces ~/.config when it is not empty; ~/.gitconfig is read in addition
      // to either of them.
      if (xdg && !xdg->empty()) {
        if (auto st = add(fs::path(*xdg) / "git" / "config", GIT_CONFIG_LEVEL_XDG); !st.ok()) return st.error();
      } else if (home && !home->empty()) {
        if (auto st = add(fs::path(*home) / ".config" / "git" / "config", GIT_CONFIG_LEVEL_XDG); !st.ok()) {
          return st.error();
        }
      }
      if (home && !home->empty()) {
        if (auto st = add(fs::path(*home) / ".gitconfig", GIT_CONFIG_LEVEL_GLOBAL); !st.ok()) return st.error();
      }
    }
  }
  if (auto st = add(common / "config", GIT_CONFIG_LEVEL_LOCAL); !st.ok()) return st.error();
  std::vector<ConfigEntry> entries;
  if (git_config_foreach(config.get(), collect_config_entry, &entries) != 0) {
    return failure("read the configuration");
  }
  // The repository's own file is the whole answer here: neither the worktree's file nor entries
  // from the environment are added, on which `config_local_bool` depends.
  if (local_only) return entries;
  // A worktree's own file counts only where the repository turned it on.
  bool worktree_config = false;
  // Runs to the end without stopping, as the last setting of a key is the one that counts.
  for (const auto& e : entries) {
    if (e.name != "extensions.worktreeconfig") continue;
    int on = 0;
    // A key set without "=" is passed as null, which git and libgit2 read as true.
    worktree_config = git_config_parse_bool(&on, e.value ? e.value->c_str() : nullptr) == 0 && on != 0;
  }
  if (worktree_config) {
    // In a linked worktree `git_repository_path` is that worktree's own git directory, so each
    // worktree finds its own file.
    const fs::path file = fs::path(git_repository_path(&repo)) / "config.worktree";
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) {
      git_config* wt_raw = nullptr;
      if (git_config_new(&wt_raw) != 0) return failure("read the configuration");
      // A second configuration object, since one object takes a single file per level. Its entries
      // are appended to the same list and so override the shared file where the last value wins.
      Config wt(wt_raw);
      if (git_config_add_file_ondisk(wt.get(), file.c_str(), GIT_CONFIG_LEVEL_LOCAL, &repo, 0) != 0 ||
          git_config_foreach(wt.get(), collect_config_entry, &entries) != 0) {
        return failure(fmt::format("read the configuration file {}", file.string()));
      }
    }
  }
  // Entries a parent process handed down as `git -c` would, last.
  if (auto count = env_value("GIT_CONFIG_COUNT"); count && !count->empty()) {
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(count->data(), count->data() + count->size(), n);
    // The number must fill the whole text: "2x" is refused rather than read as 2.
    if (ec != std::errc() || end != count->data() + count->size()) {
      return base::error(fmt::format("GIT_CONFIG_COUNT is no count: {}", *count));
    }
    // Entries are numbered from 0, so a count of 2 reads KEY_0 and KEY_1 with their values. A gap
    // is an error; skipping it would silently lose a setting the parent process meant to pass.
    for (std::size_t i = 0; i < n; ++i) {
      const auto key = env_value(fmt::format("GIT_CONFIG_KEY_{}", i).c_str());
      const auto value = env_value(fmt::format("GIT_CONFIG_VALUE_{}", i).c_str());
      if (!key || !value) {
        return base::error(fmt::format("GIT_CONFIG_COUNT names {} entries but entry {} is missing", n, i));
      }
      // These keys did not go through libgit2, so they are normalised here to match the names read
      // from files.
      entries.push_back(ConfigEntry{normalised_key(*key), *value});
    }
  }
  return entries;
}

// The values of one key in configuration order. For a key that takes a single value the last is
// the one in force. A key set without "=" adds an empty string.
std::vector<std::string> values_of(const std::vector<ConfigEntry>& entries, std::string_view key) {
  const std::string name = normalised_key(key);
  std::vector<std::string> out;
  for (const auto& e : entries) {
    if (e.name == name) out.push_back(e.value.value_or(std::string()));
  }
  return out;
}

// url.<base>.insteadOf (or pushInsteadOf): the base of the longest prefix that
// matches, the first such in configuration order on a tie; nothing when none does.
std::optional<std::string> rewritten(const std::vector<ConfigEntry>& entries, const std::string& url,
                                     std::string_view variable) {
  // Entry names are already in lower case, so `variable` must be given that way too, as
  // "insteadof".
  const std::string suffix = fmt::format(".{}", variable);
  std::optional<std::size_t> longest;
  std::string result;
  for (const auto& e : entries) {
    if (!e.value || !e.name.starts_with("url.") || !e.name.ends_with(suffix)) continue;
    // Refuses a name without a base between "url." and the suffix; for "url.insteadof" the two
    // overlap and the subtraction below would wrap around.
    if (e.name.size() <= 4 + suffix.size()) continue;
    const std::string base = e.name.substr(4, e.name.size() - 4 - suffix.size());
    if (!url.starts_with(*e.value) || (longest && *longest >= e.value->size())) continue;
    // With the entry "url.B/.insteadof" set to "x:", the address "x:a/b" loses its 2 matched
    // characters and becomes "B/a/b". A later match replaces this one if its prefix is longer.
    longest = e.value->size();
    result = base + url.substr(e.value->size());
  }
  if (!longest) return std::nullopt;
  return result;
}

// Finds the repository around `dir`, runs `read` on it and closes it again. What `read` returns
// must therefore hold no pointer or handle that belongs to the repository.
template <typename F>
auto with_repository(const fs::path& dir, F&& read) -> decltype(read(std::declval<git_repository&>())) {
  auto repo = discover_repository(dir);
  if (!repo.ok()) return repo.error();
  return read(**repo);
}

}  // namespace

// Looks in `dir` and then in its parents, as git does when started in a subfolder.
// GIT_CEILING_DIRECTORIES limits how far up the search goes.
base::Result<Repository> discover_repository(const fs::path& dir) {
  ensure_initialised();
  const auto ceiling = env_value("GIT_CEILING_DIRECTORIES");
  git_repository* raw = nullptr;
  if (git_repository_open_ext(&raw, dir.c_str(), 0, ceiling ? ceiling->c_str() : nullptr) != 0) {
    // The class is read before anything else can replace the error. It separates "there is no
    // repository", reported as `not_found`, from one that is there but could not be opened.
    const int klass = git_error_last() != nullptr ? git_error_last()->klass : 0;
    const std::string why = last_error();
    return base::error(klass == GIT_ERROR_REPOSITORY ? base::ErrorKind::not_found : base::ErrorKind::other,
                       fmt::format("No git repository at or above {}: {}", dir.string(), why));
  }
  return Repository(raw);
}

base::Result<std::optional<std::string>> resolve_revision(git_repository& repo, std::string_view revision) {
  // As git: a full id is taken as it is, whether or not the object is here.
  if (is_full_hex(revision)) return std::optional<std::string>(lower(revision));
  // As git: a ref names its id even when the object is missing, so a damaged ref reads as present.
  if (!revision.empty() && revision.find_first_of("^~:@{") == std::string_view::npos) {
    if (const auto id = ref_target(repo, revision)) return std::optional<std::string>(id->hex());
  }
  auto object = revision_object(repo, revision);
  if (!object.ok()) return object.error();
  if (!object->has_value()) return std::optional<std::string>();
  // The id of the object itself: for an annotated tag it is the tag's id, not that of the tagged
  // commit.
  return std::optional<std::string>(from_oid(*git_object_id((*object)->get())).hex());
}

base::Result<std::optional<std::string>> resolve_revision(const fs::path& dir, std::string_view revision) {
  return with_repository(dir, [&](git_repository& repo) { return resolve_revision(repo, revision); });
}

namespace {

// The ref HEAD names when it is symbolic (an unborn branch's too); nothing when detached.
base::Result<std::optional<std::string>> symbolic_head_target(git_repository& repo) {
  // A plain look-up does not follow HEAD, so the name of its target is available even when that
  // branch has no commit yet.
  git_reference* head = nullptr;
  if (git_reference_lookup(&head, &repo, "HEAD") != 0) return failure("read HEAD");
  std::unique_ptr<git_reference, ReferenceFree> owned(head);
  if (git_reference_type(head) != GIT_REFERENCE_SYMBOLIC) return std::optional<std::string>();
  return std::optional<std::string>(git_reference_symbolic_target(head));
}

}  // namespace

base::Result<std::optional<std::string>> head_branch(const fs::path& dir) {
  return with_repository(dir, [&](git_repository& repo) -> base::Result<std::optional<std::string>> {
    auto target = symbolic_head_target(repo);
    if (!target.ok() || !*target) return target;
    std::string_view name = **target;
    // 11 is the length of "refs/heads/". A HEAD that points to a ref elsewhere keeps the full
    // name.
    if (name.starts_with("refs/heads/")) name.remove_prefix(11);
    return std::optional<std::string>(std::string(name));
  });
}

namespace {

// `unreadable` is kept apart from `absent` so that a caller who needs a name to be free, as
// `abbreviated` does, can refuse in doubt.
enum class RefPresence { absent, present, unreadable };

RefPresence ref_presence(git_repository& repo, const std::string& name) {
  git_reference* ref = nullptr;
  const int rc = git_reference_lookup(&ref, &repo, name.c_str());
  if (rc == 0) {
    git_reference_free(ref);
    return RefPresence::present;
  }
  git_error_clear();
  if (rc == GIT_ENOTFOUND) return RefPresence::absent;
  // A ref below another's name ("refs/remotes/o/main/HEAD" under "refs/remotes/o/main")
  // cannot exist: a loose ref is a file, and git keeps no packed ref below a ref.
  for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    git_reference* above = nullptr;
    if (git_reference_lookup(&above, &repo, name.substr(0, slash).c_str()) == 0) {
      git_reference_free(above);
      return RefPresence::absent;
    }
    git_error_clear();
  }
  return RefPresence::unreadable;
}

// git's rules for what a short name may stand for, in its order.
constexpr std::array<std::string_view, 6> kShortNameRules = {"", "refs/", "refs/tags/", "refs/heads/", "refs/remotes/", ""};

// The error for a case these readers do not decide themselves because git's answer might differ
// from theirs.
base::Error needs_git(std::string_view what) {
  return base::error(fmt::format("{} is read by git itself", what));
}

// The short name `git rev-parse --abbrev-ref` gives a ref under refs/heads/ or
// refs/remotes/: the name without that prefix, where no other of git's rules makes it
// name a ref (a tag, a branch and a remote-tracking ref of one name). Fails otherwise.
base::Result<AbbreviatedRef> abbreviated(git_repository& repo, const std::string& full) {
  // The index of the rule that gives the short name: 3 for branches, 4 for remote-tracking refs,
  // and 0 for a ref under neither prefix.
  std::size_t own = 0;
  for (std::size_t i : {std::size_t{3}, std::size_t{4}}) {
    if (full.starts_with(kShortNameRules[i])) own = i;
  }
  if (own == 0 || full.ends_with("/HEAD")) return needs_git(full);
  const std::string short_name = full.substr(kShortNameRules[own].size());
  if (short_name.empty()) return needs_git(full);
  // The first rule names a file of the repository's own folders, as HEAD is.
  for (const char* folder : {git_repository_path(&repo), git_repository_commondir(&repo)}) {
    std::error_code ec;
    // A look-up that fails for another reason than absence also leads to git, as the name cannot
    // be shown to be free.
    if (folder != nullptr && fs::symlink_status(fs::path(folder) / short_name, ec).type() != fs::file_type::not_found) {
      return needs_git(full);
    }
  }
  for (std::size_t i = 1; i < kShortNameRules.size(); ++i) {
    // Skips the ref's own rule. For "refs/heads/main" the names that must be free are "refs/main",
    // "refs/tags/main", "refs/remotes/main" and, by the sixth rule, "refs/remotes/main/HEAD".
    if (i == own) continue;
    const std::string other = i == 5 ? fmt::format("refs/remotes/{}/HEAD", short_name)
                                     : fmt::format("{}{}", kShortNameRules[i], short_name);
    if (ref_presence(repo, other) != RefPresence::absent) return needs_git(full);
  }
  return AbbreviatedRef{full, short_name};
}

// The branch HEAD is on, when that branch has commits; nothing when HEAD is detached or
// the branch has none yet.
base::Result<std::optional<std::string>> head_branch_ref(git_repository& repo) {
  auto symbolic = symbolic_head_target(repo);
  if (!symbolic.ok()) {
    git_error_clear();
    return needs_git("HEAD");
  }
  if (!*symbolic) return std::optional<std::string>();
  const std::string target = std::move(**symbolic);
  git_reference* branch = nullptr;
  const int rc = git_reference_lookup(&branch, &repo, target.c_str());
  // HEAD names a branch that does not exist yet, as in a new repository; that is an ordinary state
  // and not an error.
  if (rc == GIT_ENOTFOUND) {
    git_error_clear();
    return std::optional<std::string>();
  }
  if (rc != 0) {
    git_error_clear();
    return needs_git(target);
  }
  const bool direct = git_reference_type(branch) == GIT_REFERENCE_DIRECT;
  git_reference_free(branch);
  // A branch that is itself a symbolic ref, or a HEAD that points outside refs/heads/, is left to
  // git.
  if (!direct || !target.starts_with("refs/heads/")) return needs_git(target);
  return std::optional<std::string>(target);
}

// Where the first of a remote's fetch rules that takes `ref` puts it, as git maps a
// branch's merge key to its remote-tracking ref; nothing where git's own reading is
// needed (a negative rule, a rule of short names, one that takes it nowhere).
std::optional<std::string> tracking_ref(const std::vector<std::string>& rules, std::string_view ref) {
  if (std::any_of(rules.begin(), rules.end(), [](const std::string& rule) { return rule.starts_with('^'); })) {
    return std::nullopt;
  }
  for (std::string_view rule : rules) {
    // The "+" allows updates that are not fast-forward and has no effect on where a ref is put.
    if (rule.starts_with('+')) rule.remove_prefix(1);
    const std::size_t colon = rule.find(':');
    const std::string_view source = rule.substr(0, colon);
    const std::string_view destination = colon == std::string_view::npos ? std::string_view() : rule.substr(colon + 1);
    if (!source.starts_with("refs/")) return std::nullopt;
    const std::size_t star = source.find('*');
    // A rule without a star matches one ref exactly. Its destination must be a full name without a
    // star, or the mapping is left to git.
    if (star == std::string_view::npos) {
      if (source != ref) continue;
      if (!destination.starts_with("refs/") || destination.find('*') != std::string_view::npos) return std::nullopt;
      return std::string(destination);
    }
    const std::string_view before = source.substr(0, star);
    const std::string_view after = source.substr(star + 1);
    if (after.find('*') != std::string_view::npos) return std::nullopt;
    // The length test keeps the part before the star and the part after it from sharing
    // characters: "refs/heads/aba" starts with "refs/heads/ab" and ends with "ba" but does not
    // match "refs/heads/ab*ba".
    if (ref.size() < before.size() + after.size() || !ref.starts_with(before) || !ref.ends_with(after)) continue;
    const std::size_t to = destination.find('*');
    if (!destination.starts_with("refs/") || to == std::string_view::npos ||
        destination.find('*', to + 1) != std::string_view::npos) {
      return std::nullopt;
    }
    const std::string_view middle = ref.substr(before.size(), ref.size() - before.size() - after.size());
    return fmt::format("{}{}{}", destination.substr(0, to), middle, destination.substr(to + 1));
  }
  return std::nullopt;
}

}  // namespace

// The short name of the current branch next to its full one. Nothing means a detached HEAD or a
// branch without commits; an error means that the name could be ambiguous or HEAD could not be
// settled here.
base::Result<std::optional<AbbreviatedRef>> abbreviated_head(git_repository& repo) {
  auto branch = head_branch_ref(repo);
  if (!branch.ok()) return branch.error();
  if (!*branch) return std::optional<AbbreviatedRef>();
  auto named = abbreviated(repo, **branch);
  if (!named.ok()) return named.error();
  return std::optional<AbbreviatedRef>(std::move(*named));
}

// Follows git's way from the current branch to its upstream: the branch's `merge` and `remote`
// keys, then the remote's fetch rules, then the tracking ref those lead to. Nothing means that no
// upstream is set or its tracking ref does not exist.
base::Result<std::optional<AbbreviatedRef>> abbreviated_upstream(git_repository& repo) {
  auto branch = head_branch_ref(repo);
  if (!branch.ok()) return branch.error();
  if (!*branch) return std::optional<AbbreviatedRef>();
  auto entries = read_config(repo, false);
  if (!entries.ok()) return entries.error();
  const std::string name = (*branch)->substr(std::string_view("refs/heads/").size());
  const auto merges = values_of(*entries, fmt::format("branch.{}.merge", name));
  const auto remotes = values_of(*entries, fmt::format("branch.{}.remote", name));
  if (merges.empty()) return std::optional<AbbreviatedRef>();
  // Several merge keys, a missing remote or a merge target outside refs/heads/ are set-ups whose
  // meaning is left to git.
  if (merges.size() != 1 || remotes.empty() || !merges.front().starts_with("refs/heads/")) {
    return needs_git(fmt::format("the upstream of {}", name));
  }
  const std::string& merge = merges.front();
  // A branch has one remote, so the last value in configuration order is the one in force.
  const std::string& remote = remotes.back();
  std::string tracking;
  // The remote "." is this repository itself: the upstream is another local branch and no fetch
  // rule applies.
  if (remote == ".") {
    tracking = merge;
  } else {
    auto mapped = tracking_ref(values_of(*entries, fmt::format("remote.{}.fetch", remote)), merge);
    if (!mapped) return needs_git(fmt::format("the fetch rules of remote {}", remote));
    tracking = std::move(*mapped);
  }
  git_reference* ref = nullptr;
  const int rc = git_reference_lookup(&ref, &repo, tracking.c_str());
  if (rc == GIT_ENOTFOUND) {
    git_error_clear();
    return std::optional<AbbreviatedRef>();
  }
  if (rc != 0) {
    git_error_clear();
    return needs_git(tracking);
  }
  const bool direct = git_reference_type(ref) == GIT_REFERENCE_DIRECT;
  git_reference_free(ref);
  if (!direct) return needs_git(tracking);
  auto named = abbreviated(repo, tracking);
  if (!named.ok()) return named.error();
  return std::optional<AbbreviatedRef>(std::move(*named));
}

// Tells whether the parents stored in the commits are the ones git would follow. A shallow clone,
// a grafts file and replacement refs each make git see another history than the stored one. False
// also when any of this cannot be checked.
bool history_read_as_git_does(git_repository& repo) {
  if (git_repository_is_shallow(&repo) != 0) return false;
  std::error_code ec;
  const char* common = git_repository_commondir(&repo);
  if (common == nullptr || fs::exists(fs::path(common) / "info" / "grafts", ec) || ec) return false;
  git_reference_iterator* it = nullptr;
  if (git_reference_iterator_glob_new(&it, &repo, "refs/replace/*") != 0) {
    git_error_clear();
    return false;
  }
  git_reference* ref = nullptr;
  // One step is enough: getting any ref means that a replacement exists, and just a clean end of
  // the iteration proves that there is none.
  const int rc = git_reference_next(&ref, it);
  if (rc == 0) git_reference_free(ref);
  git_reference_iterator_free(it);
  git_error_clear();
  return rc == GIT_ITEROVER;
}

// The tree a commit of the current index would have. This writes tree objects to the database but
// changes neither the index nor HEAD. An index with unresolved conflicts has no such tree and
// fails.
base::Result<std::string> index_tree_id(const fs::path& dir) {
  return with_repository(dir, [&](git_repository& repo) -> base::Result<std::string> {
    git_index* index = nullptr;
    if (git_repository_index(&index, &repo) != 0) return failure("read the index");
    git_oid tree;
    const int rc = git_index_write_tree(&tree, index);
    git_index_free(index);
    if (rc != 0) return failure("write the index's tree");
    return from_oid(tree).hex();
  });
}

namespace {

// Resolves two revisions to commit ids in the order given, looking through tags. A revision that
// names nothing or something other than a commit is a `not_found` error that quotes it.
base::Result<std::array<git_oid, 2>> commit_pair(git_repository& repo, std::string_view first, std::string_view second) {
  std::array<git_oid, 2> ids{};
  const std::array<std::string_view, 2> revisions = {first, second};
  for (std::size_t i = 0; i < 2; ++i) {
    auto object = revision_object(repo, revisions[i]);
    if (!object.ok()) return object.error();
    git_object* peeled = nullptr;
    if (!object->has_value() || git_object_peel(&peeled, (*object)->get(), GIT_OBJECT_COMMIT) != 0) {
      git_error_clear();
      return base::error(base::ErrorKind::not_found, fmt::format("Not a commit: {}", revisions[i]));
    }
    // The id lies inside the peeled object, so it is copied before that object is freed.
    ids[i] = *git_object_id(peeled);
    git_object_free(peeled);
  }
  return ids;
}

struct RevwalkFree {
  void operator()(git_revwalk* w) const { git_revwalk_free(w); }
};

}  // namespace

base::Result<std::optional<std::string>> merge_base(const fs::path& dir, std::string_view first,
                                                    std::string_view second) {
  return with_repository(dir, [&](git_repository& repo) -> base::Result<std::optional<std::string>> {
    auto ids = commit_pair(repo, first, second);
    if (!ids.ok()) return ids.error();
    git_oid found;
    const int rc = git_merge_base(&found, &repo, &(*ids)[0], &(*ids)[1]);
    // Two histories without a common commit are a valid answer, so the result is nothing and not
    // an error.
    if (rc == GIT_ENOTFOUND) {
      git_error_clear();
      return std::optional<std::string>();
    }
    if (rc != 0) return failure(fmt::format("find the merge base of {} and {}", first, second));
    return std::optional<std::string>(from_oid(found).hex());
  });
}

// Counts what `base..tip` means in git: commits reachable from the tip but not from the base. A
// tip three commits ahead in a straight line gives 3, and the same commit twice gives 0.
base::Result<std::uint64_t> count_commits(git_repository& repo, std::string_view base, std::string_view tip) {
  auto ids = commit_pair(repo, base, tip);
  if (!ids.ok()) return ids.error();
  const std::string action = fmt::format("count the commits of {}..{}", base, tip);
  git_revwalk* raw = nullptr;
  if (git_revwalk_new(&raw, &repo) != 0) return failure(action);
  std::unique_ptr<git_revwalk, RevwalkFree> walk(raw);
  // The pair is in argument order: index 1 is the tip to start from, index 0 the base whose whole
  // history is hidden.
  if (git_revwalk_push(walk.get(), &(*ids)[1]) != 0 || git_revwalk_hide(walk.get(), &(*ids)[0]) != 0) {
    return failure(action);
  }
  std::uint64_t n = 0;
  git_oid next;
  int rc = 0;
  while ((rc = git_revwalk_next(&next, walk.get())) == 0) ++n;
  // The walk must end because it ran out of commits. After any other end the count is partial and
  // is not returned.
  if (rc != GIT_ITEROVER) return failure(action);
  return n;
}

base::Result<std::uint64_t> count_commits(const fs::path& dir, std::string_view base, std::string_view tip) {
  return with_repository(dir, [&](git_repository& repo) { return count_commits(repo, base, tip); });
}

base::Result<bool> is_ancestor(git_repository& repo, std::string_view ancestor, std::string_view descendant) {
  auto pair = commit_pair(repo, ancestor, descendant);
  if (!pair.ok()) return pair.error();
  const auto& ids = *pair;
  // A commit counts as its own ancestor, as for `git merge-base --is-ancestor`; libgit2's test
  // says no for equal ids, so this case comes first.
  if (git_oid_equal(&ids[0], &ids[1]) != 0) return true;
  // The possible descendant goes first and the ancestor second, the reverse of this function's own
  // parameters.
  const int rc = git_graph_descendant_of(&repo, &ids[1], &ids[0]);
  if (rc < 0) return failure(fmt::format("tell whether {} is an ancestor of {}", ancestor, descendant));
  return rc == 1;
}

base::Result<bool> is_ancestor(const fs::path& dir, std::string_view ancestor, std::string_view descendant) {
  return with_repository(dir, [&](git_repository& repo) { return is_ancestor(repo, ancestor, descendant); });
}

// The values from the files and the environment that apply, in the order read; an empty list means
// unset. The files are read afresh on each call.
base::Result<std::vector<std::string>> config_get_all(git_repository& repo, std::string_view key) {
  auto entries = read_config(repo, false);
  if (!entries.ok()) return entries.error();
  return values_of(*entries, key);
}

base::Result<std::vector<std::string>> config_get_all(const fs::path& dir, std::string_view key) {
  return with_repository(dir, [&](git_repository& repo) { return config_get_all(repo, key); });
}

// Looks at the repository's own file, so a user-wide or environment setting does not count. Unset
// gives nothing, which callers can tell from a plain false.
base::Result<std::optional<bool>> config_local_bool(git_repository& repo, std::string_view key) {
  auto entries = read_config(repo, true);
  if (!entries.ok()) return entries.error();
  const std::string name = normalised_key(key);
  const ConfigEntry* last = nullptr;
  for (const auto& e : *entries) {
    if (e.name == name) last = &e;
  }
  if (last == nullptr) return std::optional<bool>();
  int out = 0;
  // A key without "=" is true. A value that is no boolean is an error that names the key, rather
  // than a silent false.
  if (git_config_parse_bool(&out, last->value ? last->value->c_str() : nullptr) != 0) {
    git_error_clear();
    return base::error(fmt::format("The configuration key {} holds \"{}\", which is no boolean: set it to true or false",
                                   key, last->value.value_or("")));
  }
  return std::optional<bool>(out != 0);
}

base::Result<std::optional<bool>> config_local_bool(const fs::path& dir, std::string_view key) {
  return with_repository(dir, [&](git_repository& repo) { return config_local_bool(repo, key); });
}

// The address git would use for the remote after the `url` rewriting rules. When the configuration
// has no key for that remote, the result is nothing.
base::Result<std::optional<std::string>> remote_url(git_repository& repo, std::string_view name,
                                                    UrlDirection direction) {
  auto entries = read_config(repo, false);
  if (!entries.ok()) return entries.error();
  const std::string prefix = fmt::format("remote.{}.", name);
  const bool configured = std::any_of(entries->begin(), entries->end(), [&](const ConfigEntry& e) {
    // Allows no further dot after the prefix; otherwise "remote.a.b.url", which belongs to a
    // remote named "a.b", would make a remote "a" look configured.
    return e.name.starts_with(prefix) && e.name.find('.', prefix.size()) == std::string::npos;
  });
  if (!configured) return std::optional<std::string>();
  auto urls = values_of(*entries, prefix + "url");
  // git takes the remote's name for its URL when none is set.
  if (urls.empty()) urls.emplace_back(name);
  if (direction == UrlDirection::Push) {
    const auto push_urls = values_of(*entries, prefix + "pushurl");
    // An explicit push address is rewritten by `insteadOf` alone; `pushInsteadOf` applies just
    // where the push address is derived from `url`.
    if (!push_urls.empty()) return std::optional<std::string>(rewritten(*entries, push_urls.front(), "insteadof").value_or(push_urls.front()));
    if (auto pushed = rewritten(*entries, urls.front(), "pushinsteadof")) return std::optional<std::string>(*pushed);
  }
  // Reached for fetches, and for pushes that have neither a push address nor a matching
  // `pushInsteadOf` rule: a push then goes where a fetch comes from.
  return std::optional<std::string>(rewritten(*entries, urls.front(), "insteadof").value_or(urls.front()));
}

base::Result<std::optional<std::string>> remote_url(const fs::path& dir, std::string_view name,
                                                    UrlDirection direction) {
  return with_repository(dir, [&](git_repository& repo) { return remote_url(repo, name, direction); });
}

}  // namespace olvet::model::git_remote::git_library
