/*
 * Turns verification records written by other programs into values that can be shown and stored,
 * with problems becoming outcomes or an empty result. KestruneVerification::read takes a
 * worktree's file through size, UTF-8, syntax, version and member checks, and a failed check picks
 * the variant's outcome. recorded_json writes an outcome as a compact copy, and from_recorded_json
 * reads it back in two passes over one text. On the other route, completion_signal finds HEAD's
 * tree id, opens the file named after it and accepts the record if it names that same tree. The
 * RecordSpec specialisations give the codec the member names.
 */
#include "src/model/verification_signal.hpp"

#include <array>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/json/codec.hpp"
#include "base/src/json/reader.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/git_library.hpp"

namespace vs = olvet::model::verification_signal;

namespace base::json::codec {

using namespace shorthand;

// Reached through KestruneFamilies, whose five members have this type; the stored copy's
// "families" object is both written and read by way of these two specs.
template <>
struct RecordSpec<vs::KestruneFamilyEvidence> {
  static const StructDesc& desc() {
    using R = vs::KestruneFamilyEvidence;
    // Built on the first call and never freed, so the reference stays valid even for code that
    // runs while other statics are being destroyed.
    static const StructDesc& d = *new StructDesc(
        "KestruneFamilyEvidence",
        {field<&R::status>("status", E, E, N), field<&R::finding_count>("finding_count", E, E, N)});
    return d;
  }
};

template <>
struct RecordSpec<vs::KestruneFamilies> {
  static const StructDesc& desc() {
    using R = vs::KestruneFamilies;
    static const StructDesc& d = *new StructDesc(
        "KestruneFamilies",
        {field<&R::newly_dead>("newly_dead", E, E, N), field<&R::blast_radius>("blast_radius", E, E, N),
         field<&R::contract_drift>("contract_drift", E, E, N), field<&R::surface_delta>("surface_delta", E, E, N),
         field<&R::policy_ratchet>("policy_ratchet", E, E, N)});
    return d;
  }
};

template <>
struct RecordSpec<vs::VerificationSignal> {
  static const StructDesc& desc() {
    using R = vs::VerificationSignal;
    static const StructDesc& d = *new StructDesc(
        "VerificationSignal",
        {field<&R::tree_sha>("tree_sha", E, E, N), field<&R::verifier>("verifier", E, E, N),
         field<&R::verdict>("verdict", E, E, N), field<&R::recorded_at>("recorded_at", D, D, N),
         field<&R::detail>("detail", D, D, N)});
    return d;
  }
};

}  // namespace base::json::codec

namespace olvet::model::verification_signal {

namespace fs = std::filesystem;
namespace codec = base::json::codec;
namespace reader = base::json::reader;
using base::json::Json;

namespace {

// Records of other programs: a link to a device or a huge file is refused.
constexpr std::uint64_t kMaxRecordBytes = 16u << 20;

// These details are more than messages: they go into Malformed, which recorded_json stores and
// card_label shows, so a changed wording makes new outcomes compare unequal to copies stored
// before.
constexpr std::string_view kUnreadable = "artifact could not be read";
constexpr std::string_view kNotJson = "artifact is not valid JSON";
constexpr std::string_view kNoSchema = "artifact has no string schema_version";
constexpr std::string_view kMissingFields = "artifact is missing required v1 stamp or family fields";
constexpr std::string_view kBadCopy = "recorded completion evidence is malformed";

using Families = std::array<std::pair<std::string_view, KestruneFamilyEvidence KestruneFamilies::*>, 5>;
// Pairs each member name with the field it fills, so that read_v1 handles the families in one
// loop. A further family needs an entry here, one in the RecordSpec above and a place in
// card_label.
constexpr Families kFamilies = {{{"newly_dead", &KestruneFamilies::newly_dead},
                                 {"blast_radius", &KestruneFamilies::blast_radius},
                                 {"contract_drift", &KestruneFamilies::contract_drift},
                                 {"surface_delta", &KestruneFamilies::surface_delta},
                                 {"policy_ratchet", &KestruneFamilies::policy_ratchet}}};

// Wraps one alternative of the variant, whichever type is passed in, as a whole outcome.
KestruneVerification outcome(auto value) { return KestruneVerification{std::move(value)}; }
KestruneVerification malformed(std::string_view detail) {
  return outcome(KestruneVerification::Malformed{std::string(detail)});
}

template <class E>
std::optional<E> word_of(const Json& member) {
  // The kind is checked first because get_ref throws on a value that is not a string; a number or
  // null thus ends as no word, just like an unknown word.
  if (!member.is_string()) return std::nullopt;
  return base::enum_words::from_word<E>(member.get_ref<const std::string&>());
}

// The version-1 members of the artifact; none when one is missing or of the wrong kind.
std::optional<KestruneVerification::Recorded> read_v1(const Json& object, std::string schema_version) {
  KestruneVerification::Recorded recorded;
  recorded.schema_version = std::move(schema_version);
  const auto stamp = object.find("stamp");
  if (stamp == object.end()) return std::nullopt;
  const auto stamp_word = word_of<KestruneStamp>(*stamp);
  if (!stamp_word) return std::nullopt;
  recorded.stamp = *stamp_word;
  // One bad family spoils the whole record: four good families and a fifth without "status" give
  // none, and the caller reports missing fields, not a partial result.
  for (const auto& [name, member] : kFamilies) {
    const auto family = object.find(std::string(name));
    if (family == object.end() || !family->is_object()) return std::nullopt;
    const auto status = family->find("status");
    const auto count = family->find("finding_count");
    // A count of 0 or 12 passes, while -1, 2.5 and "3" are refused, so the conversion to an
    // unsigned 64-bit number below cannot wrap.
    if (status == family->end() || count == family->end() || !count->is_number_unsigned()) return std::nullopt;
    const auto status_word = word_of<KestruneFamilyStatus>(*status);
    if (!status_word) return std::nullopt;
    recorded.families.*member = KestruneFamilyEvidence{*status_word, count->get<std::uint64_t>()};
  }
  return recorded;
}

// ----- the stored copy ------------------------------------------------------------------

constexpr std::array<std::string_view, 4> kStates = {"recorded", "missing", "malformed", "unsupported_version"};

// What both passes over a stored copy collect. An empty slot means that the member has not been
// seen, which read_once uses to notice repeats and read_copy to notice gaps.
struct CopyRead {
  std::optional<std::string> state;
  std::optional<std::string> schema_version;
  std::optional<KestruneStamp> stamp;
  std::optional<KestruneFamilies> families;
  std::optional<std::string> detail;
};

// The members that belong to a state; others are ignored, repeats and all.
bool member_of(std::string_view state, std::string_view key) {
  if (state == "recorded") return key == "schema_version" || key == "stamp" || key == "families";
  if (state == "malformed") return key == "detail";
  if (state == "unsupported_version") return key == "schema_version";
  // Reached for "missing", which has no members of its own: a "detail" beside that state is
  // skipped, whatever its type.
  return false;
}

template <class T>
bool read_once(std::optional<T>& slot, reader::Value& v) {
  // A filled slot means that the key came before in the same object; the copy is refused then, so
  // neither the first nor the last value wins silently.
  if (slot) return reader::fail(v, "repeated member");
  slot.emplace();
  return codec::Codec<T>::read(*slot, v);
}

// First pass: the state alone.
bool read_state(void* context, reader::Value& root) {
  auto& copy = *static_cast<CopyRead*>(context);
  return codec::read_map_members(root, [&](std::string_view key, std::size_t, reader::Value& member) {
    return key == "state" ? read_once(copy.state, member) : reader::skip(member);
  });
}

// Second pass: the members of the state that the first pass found.
bool read_members(void* context, reader::Value& root) {
  auto& copy = *static_cast<CopyRead*>(context);
  return codec::read_map_members(root, [&](std::string_view key, std::size_t, reader::Value& member) {
    // Needs the state from the first pass, which read_copy checks before it starts this one.
    // "state" itself belongs to no state, so it is skipped here and its filled slot does not count
    // as a repeat.
    if (!member_of(*copy.state, key)) return reader::skip(member);
    if (key == "schema_version") return read_once(copy.schema_version, member);
    if (key == "stamp") return read_once(copy.stamp, member);
    if (key == "families") return read_once(copy.families, member);
    // Only "detail" can get this far, since member_of lets through no name but the three above and
    // this one.
    return read_once(copy.detail, member);
  });
}

// Two passes, because members may stand in any order: in {"detail":"x","state":"malformed"} it is
// not known whether "detail" matters until the state has been read.
std::optional<KestruneVerification> read_copy(std::string_view text) {
  const reader::PaddedText padded(text);
  CopyRead copy;
  if (!reader::read(padded, "struct KestruneVerification", &read_state, &copy).ok() || !copy.state) return std::nullopt;
  // An unknown state ends here, so the branches below have just the four known words to tell
  // apart, and the last of them needs no test.
  if (std::find(kStates.begin(), kStates.end(), *copy.state) == kStates.end()) return std::nullopt;
  if (!reader::read(padded, "struct KestruneVerification", &read_members, &copy).ok()) return std::nullopt;
  const std::string& state = *copy.state;
  if (state == "recorded") {
    if (!copy.schema_version || !copy.stamp || !copy.families) return std::nullopt;
    return outcome(KestruneVerification::Recorded{std::move(*copy.schema_version), *copy.stamp, *copy.families});
  }
  if (state == "missing") return outcome(KestruneVerification::Missing{});
  if (state == "malformed") {
    if (!copy.detail) return std::nullopt;
    return outcome(KestruneVerification::Malformed{std::move(*copy.detail)});
  }
  if (!copy.schema_version) return std::nullopt;
  return outcome(KestruneVerification::UnsupportedVersion{std::move(*copy.schema_version)});
}

}  // namespace

// ----- kestrune ------------------------------------------------------------------------

KestruneVerification KestruneVerification::read(const std::optional<fs::path>& dir) {
  if (!dir) return outcome(Missing{});
  const fs::path path = *dir / kKestruneFile;
  std::error_code ec;
  // Only a file that is not there is Missing, which includes a link whose target is gone. Another
  // failure, such as a folder that may not be searched, goes on to the read below and becomes
  // Malformed.
  if (fs::status(path, ec).type() == fs::file_type::not_found) return outcome(Missing{});
  auto text = base::atomic_file::read_regular_file(path, kMaxRecordBytes);
  if (!text.ok() || !base::unicode::is_valid_utf8(*text)) return malformed(kUnreadable);
  // As deep as any JSON reader of ours goes, and syntax first: a file of brackets builds nothing.
  const reader::PaddedText padded(*text);
  if (!reader::validate(padded).ok()) return malformed(kNotJson);
  auto json = base::json::parse(*text);
  if (!json.ok()) return malformed(kNotJson);
  // An array or a bare number has no members to look up, so it gets the same detail as an object
  // without the version.
  if (!json->is_object()) return malformed(kNoSchema);
  const auto schema = json->find("schema_version");
  if (schema == json->end() || !schema->is_string()) return malformed(kNoSchema);
  std::string version = schema->get<std::string>();
  // Compared before the other members are looked at: a file of another version is reported as
  // unsupported even if it lacks the stamp or families that version 1 demands.
  if (version != kKestruneSchemaV1) return outcome(UnsupportedVersion{std::move(version)});
  auto recorded = read_v1(*json, std::move(version));
  if (!recorded) return malformed(kMissingFields);
  return outcome(std::move(*recorded));
}

// Shows the counts but not the families' statuses: a family that was skipped with 0 findings reads
// "=0", the same as one that ran and found nothing.
std::string KestruneVerification::card_label() const {
  if (const auto* r = std::get_if<Recorded>(&value)) {
    const auto& f = r->families;
    return fmt::format(
        "kestrune {}: newly_dead={} blast_radius={} contract_drift={} surface_delta={} policy_ratchet={} (advisory)",
        base::enum_words::word(r->stamp), f.newly_dead.finding_count, f.blast_radius.finding_count,
        f.contract_drift.finding_count, f.surface_delta.finding_count, f.policy_ratchet.finding_count);
  }
  if (const auto* m = std::get_if<Malformed>(&value)) {
    return fmt::format("kestrune malformed: {} (advisory evidence gap)", m->detail);
  }
  if (const auto* u = std::get_if<UnsupportedVersion>(&value)) {
    return fmt::format("kestrune unsupported schema {}: advisory evidence gap", u->schema_version);
  }
  return "kestrune missing: advisory evidence gap";
}

std::string KestruneVerification::recorded_json() const {
  base::json::writer::Writer w(base::json::writer::Layout::Compact);
  w.begin_object();
  w.key("state");
  // The index selects the word, so kStates and the variant must keep the same order: Recorded is 0
  // and gives "recorded", UnsupportedVersion is 3 and gives "unsupported_version". Missing writes
  // nothing beyond this member.
  w.string(kStates[value.index()]);  // in the variant's order
  if (const auto* r = std::get_if<Recorded>(&value)) {
    w.key("schema_version");
    w.string(r->schema_version);
    w.key("stamp");
    w.string(base::enum_words::word(r->stamp));
    w.key("families");
    codec::Codec<KestruneFamilies>::write(r->families, w);
  } else if (const auto* m = std::get_if<Malformed>(&value)) {
    w.key("detail");
    w.string(m->detail);
  } else if (const auto* u = std::get_if<UnsupportedVersion>(&value)) {
    w.key("schema_version");
    w.string(u->schema_version);
  }
  w.end_object();
  return std::move(w).text();
}

// A copy that was stored as malformed comes back with its own detail; kBadCopy is for a copy that
// cannot itself be read.
KestruneVerification KestruneVerification::from_recorded_json(std::string_view text) {
  if (auto copy = read_copy(text)) return std::move(*copy);
  return malformed(kBadCopy);
}

void to_json(Json& out, const KestruneVerification& outcome) {
  // The stored copy's members and values, as a value whose keys sort.
  out = Json::parse(outcome.recorded_json());
}

// ----- the outside verifier ----------------------------------------------------------------

std::optional<VerificationSignal> parse_verification_signal(std::string_view text) {
  // The codec's reason is dropped here, so callers cannot tell a broken record from an absent one.
  auto signal = codec::from_json<VerificationSignal>(text);
  if (!signal.ok()) return std::nullopt;
  return std::move(*signal);
}

// Uses the tree and not the commit, so two commits with the same content share one id and a record
// made for one serves the other. Changes not yet committed have no part in it.
std::optional<std::string> landing_tree_sha(const fs::path& dir) {
  // Read in process: a tree id asks nothing of the work tree.
  auto tree = git_remote::git_library::resolve_revision(dir, "HEAD^{tree}");
  if (!tree.ok() || !*tree || (*tree)->empty()) return std::nullopt;
  return std::move(**tree);
}

std::optional<VerificationSignal> completion_signal(const std::optional<fs::path>& completed_dir,
                                                    const std::optional<fs::path>& repo_root) {
  // Both folders are needed: the first tells which tree was completed, the second is where the
  // verifier's records are kept.
  if (!completed_dir || !repo_root) return std::nullopt;
  const auto tree = landing_tree_sha(*completed_dir);
  if (!tree) return std::nullopt;
  const auto text =
      base::atomic_file::read_regular_file(*repo_root / ".olvet" / "verification" / (*tree + ".json"), kMaxRecordBytes);
  if (!text.ok() || !base::unicode::is_valid_utf8(*text)) return std::nullopt;
  auto signal = parse_verification_signal(*text);
  // The file name alone proves nothing, as a record can be copied under another name. The id
  // inside must match in full; a shortened id or one in other letter case gives no signal.
  if (!signal || signal->tree_sha != *tree) return std::nullopt;
  return signal;
}

}  // namespace olvet::model::verification_signal
