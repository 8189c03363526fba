// Arbitrary bytes through the readers of the code map's stored files. The first byte
// picks the reader; the rest is the file. Whatever reads must write, read back equal
// and write the same bytes again; the verdict on JSON syntax must match nlohmann's. The
// schema check of architecture.json, which a person may have edited, answers with one
// of its two messages, and passes exactly the documents of its schema that read. The
// lists grep reads in part, and read in pieces from a file, read as the whole text does.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/src/json/codec.hpp"
#include "base/src/json/toml_form.hpp"
#include "base/src/toml/toml_value.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/index.hpp"
#include "morvex/src/types.hpp"

namespace {

namespace codec = base::json::codec;
namespace reader = base::json::reader;
namespace idx = morvex::index;
namespace types = morvex::types;

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

template <class T>
void check(const reader::PaddedText& text) {
  reader::Fault fault{};
  auto read = codec::from_json<T>(text, &fault);
  reader::Fault syntax_fault{};
  const bool valid = reader::validate(text, &syntax_fault).ok();
  if (read.ok()) {
    if (!valid) finding("a text that reads as a record is not valid JSON");
    const std::string written = codec::to_json(*read);
    auto again = codec::from_json<T>(std::string_view(written));
    if (!again.ok()) finding("a written record does not read back");
    if (!(*again == *read)) finding("a record read back differs from the one written");
    if (codec::to_json(*again) != written) finding("a record written twice gives other bytes");
    if (!nlohmann::json::accept(written)) finding("written text is not JSON to nlohmann");
    if constexpr (std::is_same_v<T, types::FileAnalysis>) {
      // The TOML form fails only for a count beyond TOML's integers, and is TOML.
      auto toml = base::json::toml_form::to_toml(*read);
      if (toml.ok() && !base::toml::toml_value::parse_document(*toml).ok()) finding("TOML form does not parse");
      if (!toml.ok() && toml.message().find("above the largest TOML integer") == std::string::npos) {
        finding("TOML form failed for another reason");
      }
    }
  } else if (fault == reader::Fault::Syntax && valid) {
    finding("a syntax error of the record reader that the validator does not see");
  }
  // Kept apart from nlohmann: nesting past our limit, a leading byte-order mark (which
  // nlohmann skips) and NUL bytes (where nlohmann stops reading).
  const std::string_view bytes = text.view();
  if (syntax_fault == reader::Fault::Depth) return;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return;
  if (bytes.find('\0') != std::string_view::npos) {
    if (valid) finding("a text with a NUL byte passed as JSON");
    return;
  }
  if (valid != nlohmann::json::accept(bytes)) finding("the syntax verdict differs from nlohmann's");
}

// A read keeping some fields fails exactly as the whole read does, and a read of the
// text as a file in pieces gives the whole read's records or leaves them to it.
template <class R>
void check_in_part(const reader::PaddedText& text, codec::FieldSet keep) {
  const auto whole = codec::from_json<std::vector<R>>(text);
  const auto kept = codec::list_from_json<R>(text, keep);
  if (kept.ok() != whole.ok()) finding("a read keeping some fields gives another verdict");
  if (!whole.ok() && kept.message() != whole.message()) finding("a read keeping some fields fails otherwise");
  if (whole.ok() && kept->size() != whole->size()) finding("a read keeping some fields gives other records");
  static const int fd = ::memfd_create("morvex_index_fuzz", MFD_CLOEXEC);
  if (fd < 0) return;
  const std::string_view bytes = text.view();
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    return;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  for (const std::size_t piece : {std::size_t{16}, reader::kPieceBytes}) {
    const auto pieces = codec::list_from_file_in_pieces<R>(path, {}, piece);
    if (!pieces) continue;
    if (!whole.ok()) finding("a text that does not read reads in pieces");
    if (!(*pieces == *whole)) finding("a text read in pieces gives other records");
  }
}

void check_schema(const reader::PaddedText& text) {
  const base::Status status = morvex::commands::chapters_cmd::validate_architecture_data_json(text.view());
  auto read = codec::from_json<types::ArchitectureData>(text);
  if (!read.ok()) {
    if (status.ok() || status.message() != "invalid morvex-architecture/1 document: " + read.message()) {
      finding("a document that does not read gives another answer");
    }
  } else if (read->schema == types::kArchitectureSchema) {
    if (!status.ok()) finding("a document of the schema is refused");
  } else if (status.ok() || !status.message().starts_with("unsupported architecture schema '")) {
    finding("a document of another schema gives another answer");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const reader::PaddedText text(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  switch (data[0] % 11) {
    case 0: check<idx::ProjectIndex>(text); break;
    case 1:
      check<std::vector<idx::FileEntry>>(text);
      check_in_part<idx::FileEntry>(
          text, codec::field_set<idx::FileEntry, &idx::FileEntry::path, &idx::FileEntry::file_kind,
                                 &idx::FileEntry::subsystem, &idx::FileEntry::hotspot, &idx::FileEntry::risk_score>());
      break;
    case 2: check<std::vector<idx::SubsystemIndex>>(text); break;
    case 3:
      check<std::vector<idx::SymbolEntry>>(text);
      check_in_part<idx::SymbolEntry>(
          text, codec::field_set<idx::SymbolEntry, &idx::SymbolEntry::file, &idx::SymbolEntry::start_line>());
      break;
    case 4: check<std::vector<idx::EdgeRecord>>(text); break;
    case 5: check<std::vector<idx::QualityEntry>>(text); break;
    case 6: check<idx::StyleIndex>(text); break;
    case 7: check<idx::DocConceptIndex>(text); break;
    case 8: check<types::FileAnalysis>(text); break;
    case 9: check<types::ArchitectureData>(text); break;
    case 10: check_schema(text); break;
  }
  return 0;
}
