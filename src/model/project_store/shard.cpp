/*
 * Turns store values into compressed record files and back, and loads a whole store from them. A
 * file is a zstd-compressed TOML document with a header (magic, format version, checksum) and the
 * record itself; encode_record and decode_record do that work through a field table, and the
 * templates around them supply the type. A load reads store.meta first, checks its versions, then
 * fills the store kind by kind from the record folders. A record that cannot be read does not fail
 * the load: it is listed in quarantined_records, and refuse_quarantined_write must be asked before
 * such a store is saved.
 */
#include "src/model/project_store/shard.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <zstd.h>

#include "base/src/atomic_file.hpp"
#include "base/src/file_stamp.hpp"
#include "base/src/parallel.hpp"
#include "base/src/unicode.hpp"
#include "base/src/toml/toml_render.hpp"
#include "src/model/lifecycle_guard.hpp"
#include "src/model/project_store/io.hpp"
#include "src/model/project_store/shard_kinds.hpp"

namespace olvet::model::project_store::shard {

namespace fs = std::filesystem;
namespace toml_value = base::toml::toml_value;
namespace toml_render = base::toml::toml_render;
namespace record_codec = base::toml::record_codec;
using types::ProjectStore;
using types::QuarantinedRecord;

// ----- record paths -------------------------------------------------------------------

namespace {

// Explicit ASCII ranges give the same answer in every locale and leave out all bytes of a
// multi-byte UTF-8 character.
bool is_plain_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

}  // namespace

std::string_view record_kind_dir(RecordKind kind) {
  // Indexed by the enumerator's number, so the order here must follow RecordKind.
  static constexpr std::array<std::string_view, 5> dirs = {"issues", "decisions", "milestones", "epics", "people"};
  return dirs[static_cast<std::size_t>(kind)];
}

// An id made of plain bytes is used as it is. Otherwise each other character becomes an underscore
// and a checksum of the whole id follows, since "a/b" and "a:b" would both give "a_b" and share
// one file. An empty id has no stem and gets the dash and the checksum alone.
std::string safe_filename(std::string_view id) {
  bool plain = !id.empty();
  for (char c : id) plain = plain && is_plain_byte(c);
  if (plain) return std::string(id);
  std::string stem;
  stem.reserve(id.size() + 17);
  // decode_utf8 moves `pos` past one character, which is what advances this loop.
  for (std::size_t pos = 0; pos < id.size();) {
    const std::size_t start = pos;
    base::unicode::decode_utf8(id, pos);
    // One underscore per character, however many bytes encode it.
    stem += pos - start == 1 && is_plain_byte(id[start]) ? id[start] : '_';
  }
  stem += '-';
  stem += toml_render::checksum_of_text(id);
  return stem;
}

// A slash in an id has become an underscore by now, so the record lands directly in its kind's
// folder.
fs::path record_path(const fs::path& store_dir, RecordKind kind, std::string_view id) {
  return store_dir / "records" / record_kind_dir(kind) / (safe_filename(id) + ".rec");
}

// ----- store.meta ---------------------------------------------------------------------

StoreMeta StoreMeta::from_store(const ProjectStore& s) {
  // Copies the parts of the store that live in store.meta; the record lists are not among them. A
  // field added to StoreMeta needs a line here and in into_store, or it is lost on the way
  // through.
  StoreMeta m;
  m.schema = s.schema;
  m.project = s.project;
  m.labels = s.labels;
  m.documents = s.documents;
  m.linked_projects = s.linked_projects;
  m.plan = s.plan;
  m.version_config = s.version_config;
  m.version_history = s.version_history;
  m.roadmap = s.roadmap;
  m.home_hero_activity = s.home_hero_activity;
  m.work_style = s.work_style;
  m.scope_enforcement = s.scope_enforcement;
  m.metadata = s.metadata;
  m.named_plans = s.named_plans;
  m.charter = s.charter;
  return m;
}

// Moves every listed member out, so the StoreMeta is spent afterwards; hence the rvalue qualifier.
// The record lists and quarantined_records stay as a new ProjectStore has them until
// load_from_shards fills them.
ProjectStore StoreMeta::into_store() && {
  ProjectStore s;
  s.schema = std::move(schema);
  s.project = std::move(project);
  s.labels = std::move(labels);
  s.documents = std::move(documents);
  s.linked_projects = std::move(linked_projects);
  s.plan = std::move(plan);
  s.version_config = std::move(version_config);
  s.version_history = std::move(version_history);
  s.roadmap = std::move(roadmap);
  s.home_hero_activity = std::move(home_hero_activity);
  s.work_style = std::move(work_style);
  s.scope_enforcement = std::move(scope_enforcement);
  s.metadata = std::move(metadata);
  s.named_plans = std::move(named_plans);
  s.charter = std::move(charter);
  return s;
}

// ----- helpers over the five kinds ---------------------------------------------------

namespace detail {

std::string errno_text(int err) { return std::strerror(err); }

// The path below the store directory, its components joined by '/', each made valid
// UTF-8.
std::string relative_text(const fs::path& store_dir, const fs::path& path) {
  // Compared component by component: "/w/.olvet" against "/w/.olvet/records/issues/A.rec" leaves
  // "records/issues/A.rec". A path that does not lie below store_dir keeps all its components.
  fs::path rel = path;
  auto [dir_end, path_at] = std::mismatch(store_dir.begin(), store_dir.end(), path.begin(), path.end());
  if (dir_end == store_dir.end()) {
    rel.clear();
    for (auto it = path_at; it != path.end(); ++it) rel /= *it;
  }
  std::string out;
  for (const auto& part : rel) {
    if (!out.empty()) out += '/';
    out += base::unicode::to_valid_utf8(part.native());
  }
  return out;
}

// Looks at the last dot only, so "A.rec.tmp" is no record, and neither is a file named just
// ".rec".
bool has_rec_extension(const fs::path& name) {
  const std::string& n = name.native();
  const std::size_t dot = n.rfind('.');
  return dot != std::string::npos && dot != 0 && n.compare(dot, std::string::npos, ".rec") == 0;
}

base::Status create_parent(const fs::path& path) {
  // A bare file name has no folder to create.
  if (!path.has_parent_path()) return base::ok();
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return base::error(fmt::format("Failed to create {}: {}", path.parent_path().string(), ec.message()));
  return base::ok();
}

// lstat does not follow links, so a dangling link still counts as there. Any error but ENOENT,
// such as a denied permission, also counts as not gone, and the file is then reported instead of
// passed over.
bool file_gone(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace detail

// ----- checksum and compression ------------------------------------------------------

namespace {

// The bodies below work on a stored value through its field table, so that they are
// compiled once rather than once per stored type.
using record_codec::StructDesc;

template <class T>
const StructDesc& desc_of() {
  return record_codec::RecordSpec<T>::desc();
}

// `value` must point at an object of the type that `d` describes; the compiler cannot check this
// through the void pointer.
base::Result<toml_value::Table> record_table(const void* value, const StructDesc& d, toml_render::KeyOrder order) {
  toml_value::Table out;
  record_codec::WriteContext w;
  if (!record_codec::write_struct(value, d, out, order, w)) return base::error(std::move(w.error));
  return out;
}

// The checksum text: the record alone as a TOML document, by the text writer.
base::Result<std::string> record_checksum(const void* value, const StructDesc& d) {
  // The rendering is part of format 2: another key order or form would change the text, and stored
  // checksums would no longer match.
  auto table = record_table(value, d, toml_render::KeyOrder::Declared);
  if (!table) return table.error();
  auto text = toml_render::render_document(*table, toml_render::KeyOrder::Declared, toml_render::Form::Compact);
  if (!text) return text.error();
  return toml_render::checksum_of_text(*text);
}

}  // namespace

// The checksum of format 2, taken over rendered text; the overload for a table below is the one of
// format 3.
template <class T>
base::Result<std::string> checksum_for_value(const T& value) {
  return record_checksum(&value, desc_of<T>());
}

// Works on the tree itself, so decode_record can check a format 3 record just as it was parsed,
// without the field tables having a say.
base::Result<std::string> checksum_for_value(const toml_value::Table& tree) {
  return toml_render::checksum_of_table(tree, toml_render::KeyOrder::Sorted);
}

// The template is defined in this file, so another type can be used elsewhere only after a line
// for it is added here.
template base::Result<std::string> checksum_for_value(const issue_types::IssueRecord&);
template base::Result<std::string> checksum_for_value(const decision_types::DecisionRecord&);
template base::Result<std::string> checksum_for_value(const milestone_types::MilestoneRecord&);
template base::Result<std::string> checksum_for_value(const milestone_types::EpicRecord&);
template base::Result<std::string> checksum_for_value(const people_types::PersonRecord&);
template base::Result<std::string> checksum_for_value(const StoreMeta&);
template base::Result<std::string> checksum_for_value(const ProjectStore&);

base::Result<std::string> compress(std::string_view bytes) {
  // The bound is the largest size the compressed form can take, so the buffer cannot be too small;
  // the unused rest is cut off below.
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  const std::size_t n = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3);
  if (ZSTD_isError(n) != 0U) return base::error(ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

namespace {

// Lets unique_ptr release the context when its thread ends.
struct DCtxFree {
  void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};

}  // namespace

// The limit holds for the output as decoded, not just for the size a frame declares: the
// declaration may be missing, and it covers only the first of several frames.
base::Result<std::string> decompress(std::string_view bytes, std::size_t max_bytes) {
  if (bytes.empty()) return base::error("empty input: no zstd frame");
  // One context per thread, reused: loads decompress thousands of small files.
  thread_local std::unique_ptr<ZSTD_DCtx, DCtxFree> ctx(ZSTD_createDCtx());
  if (!ctx) return base::error("out of memory for a zstd context");
  // An earlier call that failed in the middle of a frame leaves its state behind; the reset drops
  // that and keeps the allocated context.
  ZSTD_DCtx_reset(ctx.get(), ZSTD_reset_session_only);
  std::string out;
  const unsigned long long declared = ZSTD_getFrameContentSize(bytes.data(), bytes.size());
  if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR) {
    // Turns down a large declared size before any memory is set aside for it.
    if (declared > max_bytes) {
      return base::error(fmt::format("decompressed size {} exceeds the limit of {} bytes", declared, max_bytes));
    }
    // One byte more than declared, so the buffer still has room when the frame ends.
    out.reserve(static_cast<std::size_t>(declared) + 1);
  }
  ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
  // Decode straight into the result, growing it as needed.
  std::size_t used = 0;
  std::size_t last = 0;
  // The buffer may grow to max_bytes + 1, so that going over the limit shows: with a limit of 100
  // it may hold 101, exactly 100 bytes pass, and a 101st trips the check below.
  out.resize(std::min(max_bytes + 1, std::max<std::size_t>(out.capacity(), 4096)));
  for (;;) {
    if (used == out.size()) {
      if (out.size() > max_bytes) {
        return base::error(fmt::format("decompressed size exceeds the limit of {} bytes", max_bytes));
      }
      // Doubling takes 4096 bytes to 8192, 16384 and so on, cut off at the limit plus one.
      out.resize(std::min(max_bytes + 1, out.size() * 2));
    }
    const std::size_t taken = in.pos;
    ZSTD_outBuffer o{out.data() + used, out.size() - used, 0};
    // Zero means a frame is complete and flushed; otherwise more input or more room is needed.
    // After a zero with input left over, the next turn starts on the following frame.
    last = ZSTD_decompressStream(ctx.get(), &o, &in);
    if (ZSTD_isError(last) != 0U) return base::error(ZSTD_getErrorName(last));
    used += o.pos;
    if (used > max_bytes) {
      return base::error(fmt::format("decompressed size exceeds the limit of {} bytes", max_bytes));
    }
    if (last == 0 && in.pos == in.size) break;  // every frame complete
    if (o.pos == 0 && in.pos == taken && used < out.size()) break;  // the input ends inside a frame
  }
  out.resize(used);
  // `last` is from the final call: a value other than zero means the loop ended because the input
  // ran out.
  if (last != 0) return base::error("truncated input: the zstd frame ends early");
  return out;
}

// ----- encoding and writing ----------------------------------------------------------

namespace {

// Versions 3 and up are written as format 3 and lower ones as format 2, so the header holds one of
// these two whatever number was passed. `path` serves the error texts only.
base::Result<std::string> encode_record(const fs::path& path, const void* value, const StructDesc& d,
                                        std::uint32_t wire_format_version) {
  const bool tree_form = wire_format_version >= 3;
  toml_value::Table record;
  std::string checksum;
  if (!tree_form) {
    // Format 2 takes its checksum from the value, then builds the declared-order table a second
    // time for the envelope.
    auto sum = record_checksum(value, d);
    if (!sum) return base::reworded(sum.error(), fmt::format("Failed to checksum record for {}: {}", path.string(), sum.message()));
    checksum = std::move(*sum);
    auto table = record_table(value, d, toml_render::KeyOrder::Declared);
    if (!table) {
      return base::reworded(table.error(), fmt::format("Failed to serialize record for {}: {}", path.string(), table.message()));
    }
    record = std::move(*table);
  } else {
    // Format 3 takes the checksum of the very tree that goes into the file, built with its keys
    // sorted.
    auto tree = record_table(value, d, toml_render::KeyOrder::Sorted);
    if (!tree) return base::reworded(tree.error(), fmt::format("Failed to encode record for {}: {}", path.string(), tree.message()));
    auto sum = checksum_for_value(*tree);
    if (!sum) return base::reworded(sum.error(), fmt::format("Failed to checksum record for {}: {}", path.string(), sum.message()));
    checksum = std::move(*sum);
    record = std::move(*tree);
  }
  toml_value::Table header;
  header.push_back("magic", toml_value::Value(std::string(record_magic)));
  header.push_back("format_version", toml_value::Value(static_cast<std::int64_t>(tree_form ? 3 : 2)));
  header.push_back("checksum", toml_value::Value(std::move(checksum)));
  toml_value::Table envelope;
  envelope.push_back("header", toml_value::Value(std::move(header)));
  envelope.push_back("record", toml_value::Value(std::move(record)));
  // Declared keeps the order the tables were built in: header before record, and the record in the
  // order chosen above. The checksum does not cover this Pretty text, only the record's own
  // content.
  auto text = toml_render::render_document(envelope, toml_render::KeyOrder::Declared, toml_render::Form::Pretty);
  if (!text) return base::reworded(text.error(), fmt::format("Failed to serialize record for {}: {}", path.string(), text.message()));
  auto packed = compress(*text);
  if (!packed) return base::reworded(packed.error(), fmt::format("Failed to compress record for {}: {}", path.string(), packed.message()));
  return std::move(*packed);
}

}  // namespace

template <StoredType T>
base::Result<std::string> encode_shard(const fs::path& path, const T& value, std::uint32_t wire_format_version) {
  // The type ends here: from this call on, the pointer and the field table stand for T and must
  // belong together.
  return encode_record(path, &value, desc_of<T>(), wire_format_version);
}

base::Status atomic_write(const fs::path& path, std::string_view bytes) {
  // Flushed with the rename: a crash of the machine after the save must not bring back the old file.
  return base::atomic_file::write_file_atomic(path, bytes,
                                              {.new_file_mode = 0666, .owner_only = false, .flush = true});
}

// Encodes before anything on disk is touched, so a value that cannot be encoded leaves the old
// file alone and creates no folder. Only the write itself runs inside the lock callback.
template <StoredType T>
base::Status write_shard(const fs::path& path, const T& value, std::uint32_t wire_format_version) {
  auto bytes = encode_shard(path, value, wire_format_version);
  if (!bytes) return bytes.error();
  if (auto s = create_parent(path); !s) return s;
  return io::with_store_write_lock(path, [&]() -> base::Status { return atomic_write(path, *bytes); });
}

// ----- reading ------------------------------------------------------------------------

namespace {

// Reads into `out`, a default-made value of the type that `d` describes.
base::Status decode_record(const fs::path& path, std::string_view bytes, std::size_t max_bytes, void* out,
                           const StructDesc& d, std::uint32_t* format_version = nullptr) {
  const std::string shown = path.string();
  auto text = decompress(bytes, max_bytes);
  if (!text) return base::reworded(text.error(), fmt::format("Failed to decompress record {}: {}", shown, text.message()));
  // Checked before parsing, so the parser and the steps after it deal with valid text.
  if (!base::unicode::is_valid_utf8(*text)) {
    return base::error(fmt::format("Record {} is not valid UTF-8: invalid UTF-8 sequence", shown));
  }
  auto doc = toml_value::parse_document(*text, toml_value::ParsedOrder::Bytes);
  if (!doc) return base::reworded(doc.error(), fmt::format("Malformed record {}: {}", shown, doc.message()));
  const toml_value::Value* header_value = doc->find("header");
  if (header_value == nullptr) return base::error(fmt::format("Malformed record {}: missing field `header`", shown));
  // The context carries the key path, so that an error in a header field can tell where it stands.
  auto header = record_codec::read_value<ShardHeader>(
      *header_value, record_codec::context_at(record_codec::Reader::RecordFile, {}, {"header"}));
  if (!header) return base::reworded(header.error(), fmt::format("Malformed record {}: {}", shown, header.message()));
  const toml_value::Value* record = doc->find("record");
  if (record == nullptr) return base::error(fmt::format("Malformed record {}: missing field `record`", shown));
  // The magic is compared before the version, so a document of another sort is reported by its
  // magic and not as an unsupported version.
  if (header->magic != record_magic) {
    return base::error(fmt::format("Malformed record {}: invalid magic '{}'", shown, header->magic));
  }
  if (header->format_version < min_format_version || header->format_version > max_format_version) {
    return base::error(fmt::format("Record {} uses format version {}, but this Olvet supports {}..={}", shown,
                                   header->format_version, min_format_version, max_format_version));
  }
  auto context = record_codec::context_at(record_codec::Reader::RecordFile, {}, {"record"});
  // Fills `out` before the checksum is known, because format 2 needs the decoded value for it.
  // After a failure `out` may be half filled or unverified, so callers must drop it, as
  // decode_shard does.
  if (!record_codec::read_struct(out, d, *record, context)) {
    return base::error(fmt::format("Malformed record {}: {}", shown, context.error));
  }
  // Only a starting value; each branch below replaces it.
  base::Result<std::string> sum = base::error("");
  // Format 2 renders the decoded value again, so its checksum holds only while the field tables
  // still produce the text the writer had. The tree branch takes the keys and values as parsed,
  // where a change to the field tables does not matter.
  if (header->format_version == 2) {
    sum = record_checksum(out, d);
  } else if (const toml_value::Table* tree = record->table()) {
    sum = checksum_for_value(*tree);
  } else {
    sum = base::error("the record is not a table");
  }
  if (!sum) return base::reworded(sum.error(), fmt::format("Failed to verify checksum for {}: {}", shown, sum.message()));
  if (*sum != header->checksum) {
    return base::error(fmt::format("Malformed record {}: checksum mismatch (tampered or corrupt)", shown));
  }
  // Set last, so the caller gets a version only for a record that passed every check.
  if (format_version != nullptr) *format_version = header->format_version;
  return base::ok();
}

}  // namespace

template <StoredType T>
base::Result<T> decode_shard(const fs::path& path, std::string_view bytes, std::size_t max_bytes) {
  T value{};
  if (auto s = decode_record(path, bytes, max_bytes, &value, desc_of<T>()); !s) return s.error();
  return value;
}

// Like decode_shard with the limit fixed at max_record_bytes, but it keeps the format version too,
// for callers that write the record back in the format it came in.
template <StoredType T>
base::Result<Decoded<T>> decode_shard_with_format(const fs::path& path, std::string_view bytes) {
  Decoded<T> decoded;
  if (auto s = decode_record(path, bytes, max_record_bytes, &decoded.value, desc_of<T>(), &decoded.format_version); !s) {
    return s.error();
  }
  return decoded;
}

template <StoredType T>
base::Result<T> read_shard(const fs::path& path, std::size_t max_bytes) {
  // A pipe or device in place of a store file is refused, never waited on or read to no
  // end; a compressed file cannot be larger than what it may decompress to.
  auto bytes = base::atomic_file::read_regular_file(path, max_bytes);
  if (!bytes) {
    return base::reworded(bytes.error(), fmt::format("Failed to read record {}: {}", path.string(), bytes.message()));
  }
  return decode_shard<T>(path, *bytes, max_bytes);
}

// Every type kept in a file of its own needs a line below; without it, uses in other files do not
// link. ProjectStore has none, as it is split into StoreMeta and the records.
#define OLVET_STORED_TYPE(T)                                                                                  \
  template base::Result<std::string> encode_shard<T>(const fs::path&, const T&, std::uint32_t);               \
  template base::Status write_shard<T>(const fs::path&, const T&, std::uint32_t);                             \
  template base::Result<T> decode_shard<T>(const fs::path&, std::string_view, std::size_t);                   \
  template base::Result<Decoded<T>> decode_shard_with_format<T>(const fs::path&, std::string_view);          \
  template base::Result<T> read_shard<T>(const fs::path&, std::size_t);
OLVET_STORED_TYPE(issue_types::IssueRecord)
OLVET_STORED_TYPE(decision_types::DecisionRecord)
OLVET_STORED_TYPE(milestone_types::MilestoneRecord)
OLVET_STORED_TYPE(milestone_types::EpicRecord)
OLVET_STORED_TYPE(people_types::PersonRecord)
OLVET_STORED_TYPE(StoreMeta)
#undef OLVET_STORED_TYPE

// ----- whole-store load ---------------------------------------------------------------

bool shards_present(const fs::path& store_dir) {
  // store.meta stands for the whole store, whatever is in the record folders. An error while
  // looking counts as absent.
  std::error_code ec;
  return fs::exists(store_dir / "store.meta", ec) && !ec;
}

namespace {

// The two versions ask different things: min_supported_reader_version is what the store demands of
// its reader, schema_version the schema it uses. Both loads below come through here first, so no
// record file is read from a store that fails either check.
base::Result<StoreMeta> read_gated_meta(const fs::path& store_dir) {
  auto meta = read_shard<StoreMeta>(store_dir / "store.meta");
  if (!meta) return meta.error();
  const types::StoreSchema& schema = meta->schema;
  if (schema.min_supported_reader_version > supported_reader_version) {
    return base::error(fmt::format(
        "Store at {} requires reader schema version {}, but this Olvet supports {}. Upgrade Olvet to read this store.",
        store_dir.string(), schema.min_supported_reader_version, supported_reader_version));
  }
  if (schema.schema_version > supported_schema_version) {
    return base::error(fmt::format(
        "Store at {} uses schema version {}, but this Olvet supports up to {}. Upgrade Olvet to read this store.",
        store_dir.string(), schema.schema_version, supported_schema_version));
  }
  return meta;
}

// Runs `body` for 0..count-1 on the CPUs this process may use; a store of thousands of small
// files decodes several times faster so. Results go to the caller's slots by index,
// so the order of the outcome never depends on the threads.
void parallel_for(std::size_t count, const std::function<void(std::size_t)>& body) {
  // Rounded up: 130 files make 3 chunks, so at most 3 threads, and a store of 64 files or fewer
  // stays on one. `body` may run for several indexes at the same time and must touch only its own
  // slot.
  constexpr std::size_t per_thread = 64;
  const std::size_t chunks = (count + per_thread - 1) / per_thread;
  base::parallel::for_each_index(count, std::min<std::size_t>(base::parallel::usable_cpus(), chunks), body);
}

// The record files of one kind's directory in byte order of their names; none when
// the directory is missing.
base::Result<std::vector<fs::path>> record_files(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    // A kind without records may have no folder; that is no failure.
    if (ec == std::errc::no_such_file_or_directory) return files;
    return base::error(fmt::format("Failed to read {}: {}", dir.string(), ec.message()));
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (has_rec_extension(it->path().filename())) files.push_back(it->path());
  }
  // One folder: byte order of the whole paths is the order of the names, and far
  // cheaper than comparing paths component by component.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return files;
}

}  // namespace

// A record file as listed: a symbolic link is refused, so no record is read from
// outside the store (writes and snapshots refuse links there as well).
namespace {

template <class R>
base::Result<R> read_record_file(const fs::path& path) {
  // lstat sees the link itself, where stat would follow it. When lstat fails, the read goes ahead
  // and its own error gives the reason.
  struct stat st {};
  const bool examined = ::lstat(path.c_str(), &st) == 0;
  if (examined && S_ISLNK(st.st_mode)) {
    return base::error(fmt::format("Failed to read record {}: it is a symbolic link, and records are read only from "
                                   "regular files",
                                   path.string()));
  }
  return read_shard<R>(path);
}


}  // namespace

// Reads in parallel into one slot per file, then gathers the slots on the calling thread, so
// `records` and `quarantined` both follow the order of `files`. `kind` must be the kind of R; here
// it only labels the quarantined entries, so a wrong one would go unnoticed.
template <class R>
KindRecords<R> read_record_files(const fs::path& store_dir, RecordKind kind, const std::vector<fs::path>& files) {
  KindRecords<R> out;
  std::vector<std::optional<base::Result<R>>> read(files.size());
  parallel_for(files.size(), [&](std::size_t i) { read[i].emplace(read_record_file<R>(files[i])); });
  out.records.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    base::Result<R>& record = *read[i];
    if (record) {
      out.records.push_back(std::move(*record));
    } else if (!file_gone(files[i])) {
      // Still there but unreadable. A file removed between listing and reading goes into neither
      // list, as if it had not been listed.
      out.quarantined.push_back(QuarantinedRecord{std::string(record_kind_dir(kind)),
                                                  relative_text(store_dir, files[i]), record.message()});
    }
  }
  return out;
}

// One kind's record files as a whole-store load reads them, each file this process
// decoded and that has not changed since taken by its id alone.
template <class R>
base::Status scan_kind(const fs::path& store_dir, std::vector<QuarantinedRecord>& unreadable,
                       std::vector<std::string>& ids) {
  constexpr RecordKind kind = KindOf<R>::kind;
  auto listed = record_files(store_dir / "records" / record_kind_dir(kind));
  if (!listed) return listed.error();
  // The decoded records last only for this call; the caller gets the ids and the unreadable files.
  std::vector<std::optional<base::Result<R>>> read(listed->size());
  parallel_for(listed->size(), [&](std::size_t i) { read[i].emplace(read_record_file<R>((*listed)[i])); });
  for (std::size_t i = 0; i < listed->size(); ++i) {
    if (*read[i]) {
      ids.push_back(KindOf<R>::id(**read[i]));
    } else if (!file_gone((*listed)[i])) {
      unreadable.push_back(QuarantinedRecord{std::string(record_kind_dir(kind)), relative_text(store_dir, (*listed)[i]),
                                             read[i]->message()});
    }
  }
  return base::ok();
}

// Collects the files that a whole-store load would quarantine, without building a store. When the
// caller passes the unreadable issues it already knows, the issue folder is not read and the
// duplicate check at the end has no ids to look at.
base::Result<std::vector<QuarantinedRecord>> unreadable_records(const fs::path& store_dir,
                                                               const std::vector<QuarantinedRecord>* issues_known) {
  std::vector<QuarantinedRecord> unreadable;
  std::vector<std::string> issue_ids;
  // `sample` is there for its type alone: for_each_kind calls the lambda with a value of each
  // record type.
  auto status = for_each_kind([&](auto sample) -> base::Status {
    using R = decltype(sample);
    if constexpr (std::is_same_v<R, issue_types::IssueRecord>) {
      if (issues_known != nullptr) {
        unreadable.insert(unreadable.end(), issues_known->begin(), issues_known->end());
        return base::ok();
      }
    }
    std::vector<std::string> ids;
    if (auto s = scan_kind<R>(store_dir, unreadable, ids); !s) return s;
    if constexpr (std::is_same_v<R, issue_types::IssueRecord>) issue_ids = std::move(ids);
    return base::ok();
  });
  if (!status) return status.error();
  // The invariant a whole-store load checks.
  std::unordered_set<std::string_view> seen;
  // The set holds views into issue_ids, so that vector must not change while the set is in use.
  for (const std::string& id : issue_ids) {
    if (!seen.insert(id).second) {
      return base::error(fmt::format("Store invariant violated for {}: duplicate {} '{}'", store_dir.string(),
                                     KindOf<issue_types::IssueRecord>::id_field, id));
    }
  }
  return unreadable;
}

// A folder that cannot be listed is an error for the whole kind, while a single bad file only ends
// up among the quarantined.
template <class R>
base::Result<KindRecords<R>> read_all_records(const fs::path& store_dir, RecordKind kind) {
  auto listed = record_files(store_dir / "records" / record_kind_dir(kind));
  if (!listed) return listed.error();
  return read_record_files<R>(store_dir, kind, *listed);
}

// Milestones and epics have no line of their own for read_record_files; within this file
// read_all_records brings it in for them.
template KindRecords<issue_types::IssueRecord> read_record_files(const fs::path&, RecordKind, const std::vector<fs::path>&);
template KindRecords<decision_types::DecisionRecord> read_record_files(const fs::path&, RecordKind,
                                                                       const std::vector<fs::path>&);
template KindRecords<people_types::PersonRecord> read_record_files(const fs::path&, RecordKind,
                                                                   const std::vector<fs::path>&);
template base::Result<KindRecords<issue_types::IssueRecord>> read_all_records(const fs::path&, RecordKind);
template base::Result<KindRecords<decision_types::DecisionRecord>> read_all_records(const fs::path&, RecordKind);
template base::Result<KindRecords<milestone_types::MilestoneRecord>> read_all_records(const fs::path&, RecordKind);
template base::Result<KindRecords<milestone_types::EpicRecord>> read_all_records(const fs::path&, RecordKind);
template base::Result<KindRecords<people_types::PersonRecord>> read_all_records(const fs::path&, RecordKind);

// Fails when store.meta does not read or pass its version checks, or when a record folder cannot
// be listed. Duplicate ids are not looked for here; that is left to validate_store_invariants.
base::Result<ProjectStore> load_from_shards(const fs::path& store_dir) {
  auto meta = read_gated_meta(store_dir);
  if (!meta) return meta.error();
  ProjectStore store = std::move(*meta).into_store();
  auto status = for_each_kind([&](auto sample) -> base::Status {
    using R = decltype(sample);
    auto kind = read_all_records<R>(store_dir, KindOf<R>::kind);
    if (!kind) return kind.error();
    // KindOf<R>::list picks the store's list for the type, so a kind added to for_each_kind is
    // loaded without a change here.
    KindOf<R>::list(store) = std::move(kind->records);
    for (auto& q : kind->quarantined) store.quarantined_records.push_back(std::move(q));
    return base::ok();
  });
  if (!status) return status.error();
  return store;
}

// No record folder is looked at, so empty record lists and an empty quarantined_records say
// nothing about the files on disk.
base::Result<ProjectStore> load_meta_only(const fs::path& store_dir) {
  auto meta = read_gated_meta(store_dir);
  if (!meta) return meta.error();
  return std::move(*meta).into_store();
}

// To be asked before a save: the records a partial load left out are still on disk, so the store
// in memory must not be taken for the full state. Each one is named with its kind, as in
// "records/issues/ISS-02.rec (issues)".
base::Status refuse_quarantined_write(const ProjectStore& store) {
  if (store.quarantined_records.empty()) return base::ok();
  std::string names;
  for (const QuarantinedRecord& q : store.quarantined_records) {
    if (!names.empty()) names += ", ";
    names += fmt::format("{} ({})", q.path, q.kind);
  }
  return base::error(fmt::format(
      "STORE_QUARANTINED: refusing to mutate a partially loaded store; unreadable records: {}. Run `olvet doctor "
      "--fix` to restore each from its last good copy on refs/olvet/store (the unreadable file is kept under "
      ".olvet/quarantine/), or `olvet doctor` to inspect them first.",
      names));
}

namespace {

// The set holds views rather than copies, so the ids must stay in place during the loop. `path`
// appears only in the error.
template <class R>
base::Status no_duplicate_ids(const ProjectStore& store, const fs::path& path) {
  std::unordered_set<std::string_view> seen;
  for (const R& r : KindOf<R>::list(store)) {
    if (!seen.insert(KindOf<R>::id(r)).second) {
      return base::error(fmt::format("Store invariant violated for {}: duplicate {} '{}'", path.string(),
                                     KindOf<R>::id_field, KindOf<R>::id(r)));
    }
  }
  return base::ok();
}

}  // namespace

// Looks at issues only, so a store with two decisions of the same id still passes here.
base::Status validate_store_invariants(const ProjectStore& store, const fs::path& path) {
  return no_duplicate_ids<issue_types::IssueRecord>(store, path);
}

// Stricter than the check above: a duplicate id within any kind stops the write, even in a store
// that validate_store_invariants accepts. The same id in two different kinds is allowed, as each
// kind is checked with a set of its own.
base::Status validate_write_invariants(const ProjectStore& store, const fs::path& path) {
  return for_each_kind([&](auto sample) -> base::Status {
    return no_duplicate_ids<decltype(sample)>(store, path);
  });
}

}  // namespace olvet::model::project_store::shard
