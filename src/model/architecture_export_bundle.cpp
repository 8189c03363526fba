// Reading manifest.json and architecture.json of a bundle into the overlay's own records.

#include "base/src/json/codec.hpp"
#include "src/model/architecture_export.hpp"

namespace ae = olvet::model::architecture_export;

namespace base::json::codec {

namespace {

using namespace shorthand;

// A dimension present in the file starts from these values, not from the empty value
// its key's absence gives; so the two empty forms stay apart.
template <class R>
struct PresentDefaults;

// The primary template is only declared, so asking for the defaults of a type without a
// specialisation fails to compile.
template <>
struct PresentDefaults<ae::MorvexProjectionFreshness> {
  // The values are matched to members by position. Status and provenance are both strings, so
  // swapping them in the struct would still compile and silently exchange "unknown" and
  // "computed".
  static ae::MorvexProjectionFreshness value() { return {"unknown", "computed", 0, {}}; }
};

template <>
struct PresentDefaults<ae::MorvexDocumentationFreshness> {
  // Two texts, then one zero for each of the five counters, in the struct's member order.
  static ae::MorvexDocumentationFreshness value() { return {"unknown", "computed", 0, 0, 0, 0, 0}; }
};

const StructDesc& projection_desc() {
  using R = ae::MorvexProjectionFreshness;
  // A function-local static is built once, on the first call, and lives until the program ends, so
  // callers may keep the reference. The quoted text is the JSON key and is independent of the
  // member's name: renaming the member is harmless, while changing the text changes which key of
  // the bundle is read.
  static const StructDesc d("MorvexProjectionFreshness",
                            {
                                field<&R::status>("status", D, D, N),
                                field<&R::provenance>("provenance", D, D, N),
                                field<&R::checked_files>("checked_files", D, D, N),
                                field<&R::stale_files>("stale_files", D, D, N),
                            });
  return d;
}

const StructDesc& documentation_desc() {
  using R = ae::MorvexDocumentationFreshness;
  static const StructDesc d("MorvexDocumentationFreshness",
                            {
                                field<&R::status>("status", D, D, N),
                                field<&R::provenance>("provenance", D, D, N),
                                field<&R::fresh>("fresh", D, D, N),
                                field<&R::verified>("verified", D, D, N),
                                field<&R::stale>("stale", D, D, N),
                                field<&R::unavailable>("unavailable", D, D, N),
                                field<&R::unsupported>("unsupported", D, D, N),
                            });
  return d;
}

}  // namespace

// The two freshness dimensions get a codec of their own, unlike the records below that only supply
// a RecordSpec, because reading them has to start from PresentDefaults. The constraint names
// exactly these two types, which is why the if constexpr in desc needs just two branches.
template <class R>
  requires std::is_same_v<R, ae::MorvexProjectionFreshness> || std::is_same_v<R, ae::MorvexDocumentationFreshness>
struct Codec<R> {
  static const StructDesc& desc() {
    if constexpr (std::is_same_v<R, ae::MorvexProjectionFreshness>) {
      return projection_desc();
    } else {
      return documentation_desc();
    }
  }
  static bool read(R& out, Value& v) {
    // Has to run before read_struct, which then overwrites the keys it finds. An empty object for
    // "projection" thus gives status "unknown", provenance "computed" and 0 checked files, while
    // one holding only "checked_files": 12 gives the same two texts and 12. Whatever the record
    // held before is dropped.
    out = PresentDefaults<R>::value();
    return read_struct(&out, desc(), v);
  }
  // Writes through the descriptor that read uses, so a key changed there changes in both
  // directions.
  static void write(const R& in, Writer& w) { write_struct(&in, desc(), w); }
  static std::string_view expected() { return desc().expected; }
};

// The specialisations run from the inner records to the ones that hold them. C++ wants a
// specialisation declared before the first use that would instantiate it, so keep this one above
// MorvexBundleManifest, whose documents are made of it.
template <>
struct RecordSpec<ae::MorvexBundleDocument> {
  static const StructDesc& desc() {
    using R = ae::MorvexBundleDocument;
    static const StructDesc d("MorvexBundleDocument", {field<&R::path>("path", E, E, N)});
    return d;
  }
};

template <>
struct RecordSpec<ae::MorvexBundleManifest> {
  static const StructDesc& desc() {
    using R = ae::MorvexBundleManifest;
    static const StructDesc d("MorvexBundleManifest",
                              {
                                  field<&R::schema>("schema", E, E, N),
                                  field<&R::architecture_schema>("architecture_schema", E, E, N),
                                  field<&R::source_commit>("source_commit", E, E, N),
                                  field<&R::profile>("profile", E, E, N),
                                  field<&R::documents>("documents", E, E, N),
                              });
    return d;
  }
};

template <>
struct RecordSpec<ae::MorvexProject> {
  static const StructDesc& desc() {
    using R = ae::MorvexProject;
    static const StructDesc d("MorvexProject", {field<&R::source_commit>("source_commit", E, E, N)});
    return d;
  }
};

// Both members go through the constrained Codec above, so it has to stay ahead of this record.
// Each dimension is filled on its own: with only "projection" in the file, authored_documentation
// keeps its empty texts and zeros.
template <>
struct RecordSpec<ae::MorvexFreshness> {
  static const StructDesc& desc() {
    using R = ae::MorvexFreshness;
    static const StructDesc d("MorvexFreshness",
                              {
                                  field<&R::projection>("projection", D, D, N),
                                  field<&R::authored_documentation>("authored_documentation", D, D, N),
                              });
    return d;
  }
};

template <>
struct RecordSpec<ae::MorvexFile> {
  static const StructDesc& desc() {
    using R = ae::MorvexFile;
    static const StructDesc d("MorvexFile", {field<&R::path>("path", E, E, N)});
    return d;
  }
};

template <>
struct RecordSpec<ae::MorvexSubsystem> {
  static const StructDesc& desc() {
    using R = ae::MorvexSubsystem;
    static const StructDesc d("MorvexSubsystem", {
                                                     field<&R::name>("name", E, E, N),
                                                     field<&R::files>("files", E, E, N),
                                                 });
    return d;
  }
};

// The root record of architecture.json, placed last because it holds the project, freshness and
// subsystem records described above.
template <>
struct RecordSpec<ae::MorvexArchitecture> {
  static const StructDesc& desc() {
    using R = ae::MorvexArchitecture;
    static const StructDesc d("MorvexArchitecture", {
                                                        field<&R::schema>("schema", E, E, N),
                                                        field<&R::project>("project", E, E, N),
                                                        field<&R::freshness>("freshness", D, D, N),
                                                        field<&R::subsystems>("subsystems", E, E, N),
                                                    });
    return d;
  }
};

}  // namespace base::json::codec

namespace olvet::model::architecture_export {

// Reads the shape only. The schema and profile texts are not compared with anything here;
// validate_bundle_manifest is the step that judges them.
base::Result<MorvexBundleManifest> parse_bundle_manifest(std::string_view bytes) {
  return base::json::codec::from_json<MorvexBundleManifest>(bytes);
}

// The source_commit read here is not compared with the manifest's; that cross-check belongs to
// render_checked_bundle, which has both records.
base::Result<MorvexArchitecture> parse_architecture(std::string_view text) {
  return base::json::codec::from_json<MorvexArchitecture>(text);
}

}  // namespace olvet::model::architecture_export
