// Arbitrary bytes read as a bulk-change plan file (evaluated against a small workspace,
// written and read back equal) and as the legacy Plan.toml.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "src/model/cli/plan.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"

namespace {

namespace fs = std::filesystem;
namespace cp = olvet::model::cli::plan;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;

// Built on the first call and shared, const, by all later inputs, so no plan can change what the
// next one is evaluated against.
const olvet::model::workspace::Workspace& workspace() {
  static const olvet::model::workspace::Workspace ws = [] {
    olvet::model::workspace::Workspace w;
    const std::pair<const char*, Status> issues[] = {
        {"ISS-1", Status::Active}, {"ISS-2", Status::Done}, {"ISS-3", Status::Backlog}, {"ISS-4", Status::Declined}};
    // One document for each issue, taken in order by n++: ISS-1 gets "issues-active.md" and ISS-4
    // gets "ARCHIVE.MD". An issue added above needs an entry here, or the index runs past the end.
    const char* docs[] = {"issues-active.md", "notes", "archive/old.md", "ARCHIVE.MD"};
    int n = 0;
    for (const auto& [id, status] : issues) {
      Issue i;
      i.id = id;
      i.title = std::string("Title ") + id;
      i.status = status;
      i.labels = {"ui", "Urgent"};
      i.files = {"src/a.cpp"};
      i.source_file = docs[n++];
      w.issues.push_back(i);
    }
    return w;
  }();
  return ws;
}

// Text that is no plan simply ends the check. The plan is evaluated before it is written, and its
// result is dropped: that step only has to finish.
void bulk(std::string_view text) {
  auto plan = cp::read_plan_text(text);
  if (!plan.ok()) return;
  (void)olvet::model::cli::plan::eval::evaluate_plan(workspace(), *plan);
  auto written = cp::write_plan_text(*plan);
  if (!written.ok()) return;  // text that is not UTF-8 cannot be written
  auto back = cp::read_plan_text(*written);
  // The plans are compared, not their texts, because the written form need not keep the layout of
  // the input.
  if (!back.ok() || *back != *plan) std::abort();
}

void legacy(std::string_view text) {
  // The process id in the name keeps fuzzers running side by side from overwriting each other's
  // Plan.toml. The folder is made once and reused for each input.
  static const fs::path root = [] {
    const fs::path dir = fs::temp_directory_path() / ("olvet-plan-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(dir / ".olvet");
    return dir;
  }();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before load_legacy opens it. Truncating keeps the tail of a longer earlier input out of
  // this one.
  std::ofstream(root / ".olvet" / "Plan.toml", std::ios::binary | std::ios::trunc)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
  // An empty list passes, so text that yields no entries is accepted.
  for (const auto& e : olvet::model::plan::Plan::load_legacy(root)) {
    if (e.project_key != "local") std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  bulk(text);
  legacy(text);
  return 0;
}
