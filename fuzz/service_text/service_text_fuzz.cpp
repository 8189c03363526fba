// Arbitrary bytes through the readers of issue text from agents and other clones. The
// first byte picks the reader; the rest is its input.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/base64.hpp"
#include "base/src/unicode.hpp"
#include "src/model/current_person.hpp"
#include "src/model/publish_state.hpp"
#include "src/model/service/contract_validation.hpp"
#include "src/model/service/creation.hpp"
#include "src/model/service/validation.hpp"
#include "src/model/workspace/workspace_store/issue_mapping.hpp"

namespace {

namespace cv = olvet::model::service::contract_validation;
namespace fs = std::filesystem;

void contracts(std::string_view text) {
  // Pairs each contract's field labels with the result of its validator on the same text, so one
  // loop can drive the report helpers for both. Results are dropped: the calls only have to
  // return.
  const std::pair<cv::ContractFields, cv::ContractCheck> contracts[] = {
      {cv::SCOPE_CONTRACT_FIELDS, cv::validate_scope_contract(text)},
      {cv::RESOLUTION_CONTRACT_FIELDS, cv::validate_resolution_contract(text)}};
  for (const auto& [labels, check] : contracts) {
    (void)cv::missing_fields_report(text, check.missing);
    for (const auto label : labels) (void)cv::near_miss_reason(text, label);
    (void)cv::check_contract_field_budgets(text, labels);
  }
  (void)olvet::model::service::validation::validate_title(text);
  (void)cv::looks_like_field_header(text);
}

void base64(std::string_view text) {
  if (auto bytes = base::base64::decode(text)) {
    // A text the strict decoder accepts is the one encoding of its bytes.
    if (base::base64::encode(*bytes) != text) std::abort();
  }
  // The other direction: any bytes, valid UTF-8 or not, must survive encoding and strict decoding.
  // A failed decode compares unequal to the string, so it aborts too.
  if (base::base64::decode(base::base64::encode(text)) != std::string(text)) std::abort();
}

void watermarks(std::string_view text) {
  // The folder is made once and shared by later inputs. The .olvet subfolder must exist first,
  // because an ofstream creates files but not directories.
  static const fs::path root = [] {
    std::string tmpl = "/tmp/olvet-fuzz-watermark.XXXXXX";
    fs::path dir = ::mkdtemp(tmpl.data());
    fs::create_directories(dir / ".olvet");
    return dir;
  }();
  // The two per-machine TOML files of the store folder.
  for (const fs::path& file : {fs::path(olvet::model::publish_state::watermark_file),
                              fs::path(olvet::model::current_person::kCurrentPersonFile)}) {
    // The stream lives for one pass of the loop, so each file is flushed and closed before the
    // loaders below read it. Truncation keeps the tail of a longer earlier input out.
    std::ofstream out(root / file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  (void)olvet::model::publish_state::load_watermarks(root);
  // Text that yields no person is fine, but a person that is returned must not be empty.
  if (auto person = olvet::model::current_person::load_current_person(root)) {
    if (person->empty()) std::abort();
  }
}

void references(std::string_view text) {
  namespace mapping = olvet::model::workspace::workspace_store::issue_mapping;
  const auto refs = mapping::normalized_issue_ref_strings({std::string(text)});
  for (const auto& ref : refs) (void)mapping::issue_ref_to_string(mapping::string_to_issue_ref(ref, {}));
  // Left empty, so both lookups run with no document to match.
  std::vector<mapping::DocumentEntry> documents;
  (void)mapping::source_file_to_document_id(text, documents);
  (void)mapping::document_id_to_source_file(text, documents);
}

void tokens(std::string_view text) {
  namespace service = olvet::model::service;
  const auto found = service::significant_tokens(text);
  for (const auto& token : found) {
    if (token.empty() || !base::unicode::is_valid_utf8(token)) std::abort();
    for (const char c : token) {
      // Bytes from 0x80 up belong to multi-byte characters and pass; an ASCII byte must be a
      // letter or digit. The cast matters because isalnum is undefined for negative values other
      // than EOF.
      if (static_cast<unsigned char>(c) < 0x80 && !std::isalnum(static_cast<unsigned char>(c))) std::abort();
    }
  }
  // A Declined issue of the same title matches itself exactly when it has two tokens.
  std::vector<olvet::model::model_types::Issue> issues(1);
  issues[0].id = "ISS-01";
  issues[0].title = std::string(text);
  issues[0].status = olvet::model::model_types::Status::Declined;
  // Two is the minimum: one token found must give no match, three must give one. The count also
  // shows that the single issue is not reported twice.
  if (service::similar_retired_issues(issues, text).size() != (found.size() >= 2 ? 1u : 0u)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The selector byte is cut off, so a one-byte input gives its reader empty text.
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: contracts(text); break;
    case 1: (void)olvet::model::service::validation::validate_document_target(text); break;
    case 2: base64(text); break;
    case 3: watermarks(text); break;
    case 4: references(text); break;
    default: tokens(text); break;
  }
  return 0;
}
