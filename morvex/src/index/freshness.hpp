#pragma once
// Whether the index still matches the files on disk: the content fingerprint of a
// file, the freshness of one indexed file, the files a generation would index now,
// and what the index needs before a tool call (nothing, a refresh of a few named
// files, or a full generation). Nothing here fails: every failure is an answer.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "morvex/src/index.hpp"
#include "morvex/src/path_utils.hpp"

namespace morvex::index::freshness {

// Whether a zero byte in the first 512 bytes makes the fingerprint "binary".
enum class ZeroByteTest { Apply, Skip };

// The content fingerprint of a file: 64 lower-case hexadecimal digits of the SHA-256
// digest of its bytes, "binary", or "unreadable" (anything but a regular file, or a
// failed read); none when the file does not exist. Reads in pieces and never blocks
// on a FIFO or a device.
std::optional<std::string> fingerprint_file(const std::filesystem::path& path, ZeroByteTest zero_bytes);

// The fingerprint of bytes already read, by the same rules: read a file once, then hash
// and parse the same bytes.
std::string fingerprint_bytes(std::string_view bytes, ZeroByteTest zero_bytes);
// The same when the SHA-256 digest of the bytes is known already.
std::string fingerprint_bytes(std::string_view bytes, const std::array<unsigned char, 32>& digest,
                              ZeroByteTest zero_bytes);

// The current fingerprint as the freshness checks take it (with the zero-byte test).
std::optional<std::string> hash_current_file(const std::filesystem::path& path);

// Whether an index key names a file inside the root: not empty, not absolute, no ".."
// component and no NUL (which would cut the path short). Only such a key is joined to
// the root and opened.
using path_utils::names_a_file_inside;

struct FileFreshness {
  struct Fresh {
    friend bool operator==(const Fresh&, const Fresh&) = default;
  };
  // The file has an entry but is gone or changed; the path as the caller gave it.
  struct Stale {
    std::string path;
    friend bool operator==(const Stale&, const Stale&) = default;
  };
  struct NotIndexed {
    friend bool operator==(const NotIndexed&, const NotIndexed&) = default;
  };
  std::variant<Fresh, Stale, NotIndexed> value;

  bool is_fresh() const { return std::holds_alternative<Fresh>(value); }
  friend bool operator==(const FileFreshness&, const FileFreshness&) = default;
};

struct StalenessMode {
  struct Fresh {
    friend bool operator==(const Fresh&, const Fresh&) = default;
  };
  // 1 to 10 changed files in ascending byte order: indexed files edited or gone (their
  // keys) and indexable files not indexed yet.
  struct Incremental {
    std::vector<std::string> paths;
    friend bool operator==(const Incremental&, const Incremental&) = default;
  };
  struct Full {
    friend bool operator==(const Full&, const Full&) = default;
  };
  std::variant<Fresh, Incremental, Full> value;

  friend bool operator==(const StalenessMode&, const StalenessMode&) = default;
};

// The freshness of the file whose key in `file_hashes` is `relative` (compared byte for
// byte). A key that is empty, absolute or holds ".." names nothing inside the root: Stale.
FileFreshness check_file_freshness(const std::filesystem::path& root, std::string_view relative,
                                   const ProjectIndex& index);

// The root-relative paths ("/" separators) of the files a generation would index now,
// in ascending byte order without duplicates; "morvex.toml" among them when the root
// has that file.
std::vector<std::string> current_indexable_files(const std::filesystem::path& root);

// Whether the file is read for every file's record (the settings and the taxonomy at the
// root): any change of it asks for a generation.
bool is_whole_tree_setting(std::string_view relative);

// Whether a file's coming or going changes what the records of other files are made
// from, so that only a generation can follow it: a manifest that makes its directory a
// sub-project, or at the root the settings, the taxonomy and the files the project's
// languages are read from.
bool reaches_beyond_itself(std::string_view relative);

// What the root's own index needs before it is used: nothing, the refresh of up to 10
// files edited, added or deleted, or a generation (more changes, the settings or the
// taxonomy edited, a file that reaches beyond itself added or deleted, a left-out file
// changed, an unreadable project.json).
// A check trusts the fingerprint of a file whose stamp is the one it had when it was
// hashed (well after its last write), in this process or, through the index folder, in
// an earlier one.
StalenessMode staleness_mode(const std::filesystem::path& root);

// Forgets the fingerprints this process took or took in, as a new process starts.
void forget_taken_fingerprints();

// Prints the warning line for a file that is not fresh on standard output.
void print_freshness_warning(FileFreshness freshness);

}  // namespace morvex::index::freshness
