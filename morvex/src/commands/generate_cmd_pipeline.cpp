// The generate pipeline: one analysis of the tree, the index files written under a
// per-root lock, then the rendered map, .gitignore and the chat bundle.

#include <array>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/build_identity.hpp"
#include "base/src/file_lock.hpp"
#include "base/src/file_stamp.hpp"
#include "base/src/parallel.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/clipboard.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/commands/generate_cmd_kept.hpp"
#include "morvex/src/config.hpp"
#include "morvex/src/deps.hpp"
#include "morvex/src/deps/analyze_impl.hpp"
#include "morvex/src/deps/render/structured.hpp"
#include "morvex/src/embeddings.hpp"
#include "morvex/src/formatter.hpp"
#include "morvex/src/generator/collect.hpp"
#include "morvex/src/index/files.hpp"
#include "morvex/src/inference/topology.hpp"
#include "morvex/src/purpose.hpp"

namespace morvex::commands::generate_cmd {

namespace {

namespace fs = std::filesystem;

void say_err(std::string_view text) { (void)std::fwrite(text.data(), 1, text.size(), stderr); }
void say_out(std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), stdout);
  (void)std::fflush(stdout);
}

fs::path canonical_or_absolute(const fs::path& root) {
  std::error_code ec;
  fs::path c = fs::canonical(root, ec);
  if (!ec) return c;
  c = fs::absolute(root, ec);
  return ec ? root : c.lexically_normal();
}

// What this process keeps of a root between runs: the facts of its files by content.
// A process that has kept nothing yet takes what the last run of any process left in
// the index folder.
struct RootState {
  std::mutex lock;  // held from the first index read or write to the last
  std::optional<generator::FactsCache> facts;
  std::optional<generator::collect::EntryMemo> entries;
  std::optional<deps::GraphMemo> graph;
  // The per-file parts of the index files, used and replaced while the index lock is held.
  IndexMemo index_memo;
  // What the index folder holds of the kept analysis, as this process last read or wrote it.
  std::optional<KeptOnDisk> on_disk;
};

std::mutex g_roots_lock;
// Never destroyed: what a run keeps is memory alone, and freeing a tree's analysis at
// exit would cost a short command a good part of its time.
std::unordered_map<std::string, std::unique_ptr<RootState>>& g_roots =
    *new std::unordered_map<std::string, std::unique_ptr<RootState>>;

RootState& root_state(const fs::path& root) {
  const std::lock_guard guard(g_roots_lock);
  auto& slot = g_roots[canonical_or_absolute(root).native()];
  if (!slot) slot = std::make_unique<RootState>();
  return *slot;
}

// The per-root lock: the process's mutex of the root, and `flock` on the index
// directory itself against other processes (when the directory can be opened).
class IndexLock {
 public:
  IndexLock(RootState& state, const fs::path& index_dir) : guard_(state.lock) {
    std::error_code ec;
    fs::create_directories(index_dir, ec);
    if (auto held = base::file_lock::lock_directory(index_dir); held.ok()) flock_ = std::move(*held);
  }

 private:
  std::unique_lock<std::mutex> guard_;
  base::file_lock::Held flock_;
};

// One analysis of the tree: the map, its facts, the dependency graph and fan-in.
struct Analysis {
  types::MorvexFile map;
  generator::FactsCache facts;
  generator::collect::EntryMemo entries;
  types::DependencyMap deps;
  std::map<std::string, std::uint32_t> fan_in;
  std::map<std::string, std::uint32_t> weighted_fan_in;
  std::size_t total_files = 0;
  deps::GraphMemo graph;
};

std::size_t count_files(const types::MorvexFile& map) {
  std::size_t n = 0;
  for (const types::Layer& l : map.layers) n += l.entries.size();
  return n;
}

// What this process kept of a root's last run.
struct Kept {
  generator::FactsCache facts;
  generator::collect::EntryMemo entries;
  deps::GraphMemo graph;
};

Analysis analyse(const fs::path& root, config::GeneratorConfig settings, Kept kept) {
  Analysis a;
  a.facts = std::move(kept.facts);
  a.entries = std::move(kept.entries);
  a.graph = std::move(kept.graph);
  a.map = generator::generate_with_cache(root, std::move(settings), a.facts, {}, &a.entries);
  a.deps = deps::analyze(root, a.map, [&](std::string_view path) -> std::optional<deps::FileFacts> {
    const generator::CachedFileFacts* cached = a.facts.find(root / std::string(path));
    if (cached == nullptr) return std::nullopt;
    const bool wired = cached->export_names.has_value() || std::string_view(path).ends_with(".go") ||
                       std::string_view(path).ends_with(".swift");
    return deps::FileFacts{cached->source, &cached->facts.calls, wired ? &cached->export_names : nullptr,
                           &cached->digest, &cached->facts};
  }, &a.graph);
  deps::settle_layers(a.map, a.deps);
  deps::apply_dependency_tags(a.map, a.deps);
  inference::topology::apply_topology_inference(a.map);
  a.fan_in = deps::compute_fan_in(a.deps);
  a.weighted_fan_in = deps::compute_weighted_fan_in(a.deps);
  a.total_files = count_files(a.map);
  return a;
}

// How a generation writes the index files: problems warn, the run goes on.
class IndexWriter {
 public:
  explicit IndexWriter(const fs::path& root) : dir_(root / index::kIndexDirName) {}

  // Whether the step may go on: the directory is there (created when missing).
  bool ready() {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (!ec) return true;
    ++failed_;
    say_err(fmt::format("! Could not create .morvex/ directory: {}\n", ec.message()));
    return false;
  }

  void write(std::string_view name, const std::string& json) {
    const fs::path target = dir_ / name;
    if (base::Status s = write_atomic(target, json); !s) {
      ++failed_;
      say_err(fmt::format("! Could not write {}: {}\n", target.string(), s.message()));
    }
  }

  // A file of the index that could not be written by a step of its own.
  void count_failure() { ++failed_; }
  std::size_t failed() const { return failed_; }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
  std::size_t failed_ = 0;
};

// A generation's embeddings: every production file's text in one run of the script.
void generation_embeddings(IndexWriter& w, const std::vector<std::pair<std::string, std::string>>& rows) {
  if (rows.empty()) return;
  bool save_failed = false;
  const std::size_t embedded = embeddings::build_and_save(w.dir(), rows, &save_failed);
  if (save_failed) w.count_failure();
  if (embedded == 0) return;
  say_err(fmt::format("  Embedded {} production files\n", embedded));
}

// Step 8: every index file in order; project.json only when all the others were
// written, so that a mixed index never reads as fresh. The files index is returned.
std::vector<index::FileEntry> write_index(const fs::path& root, const Analysis& a, IndexWriter& w,
                                          IndexMemo& memo) {
  using base::json::codec::to_json;
  std::vector<index::FileEntry> files = file_records(a.map, a.fan_in, a.weighted_fan_in);
  // The index files depend on the analysis alone: each is made and serialised on a
  // thread of its own (those that use the memo use different parts of it), then all
  // are written in order.
  subsystem::detect::SubsystemDetection subsystems;
  // The symbols stay in memory for the embeddings: after a failed write the file on
  // disk is an older one.
  std::vector<index::SymbolEntry> symbols;
  const std::string stamp = index_timestamp();
  constexpr std::array<std::string_view, 7> kNames = {"files.json",   "subsystems.json", "symbols.json",
                                                      "edges.json",   "quality.json",    "style.json",
                                                      "doc_concepts.json"};
  std::array<std::string, kNames.size()> json;
  base::parallel::for_each_index(5, 0, [&](std::size_t step) {
    switch (step) {
      case 0:
        json[0] = to_json(files);
        subsystems = subsystem_records(root, files, a.deps, &memo.subsystems);
        json[1] = to_json(subsystems.subsystems);
        break;
      case 1:
        symbols = symbol_records(root, a.map, a.facts, &memo);
        json[2] = symbols_json(symbols, &memo);
        break;
      case 2:
        json[3] = to_json(edge_records(a.deps));
        json[4] = to_json(quality_records(root, a.map, a.facts, a.deps));
        break;
      case 3: json[5] = to_json(style_index(root, a.map, a.facts, stamp)); break;
      default: json[6] = to_json(doc_concept_index(root, stamp, &memo)); break;
    }
  });
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (w.ready()) w.write(kNames[i], json[i]);
  }
  generation_embeddings(w, embedding_rows(files, symbols));
  if (w.failed() > 0) {
    say_err(fmt::format("! project.json not updated: {} index file(s) could not be written\n", w.failed()));
    return files;
  }
  if (!w.ready()) return files;
  index::ProjectIndex project = project_record(root, a.map, a.facts, subsystems);
  project.total_files = static_cast<std::uint32_t>(std::min<std::size_t>(a.total_files, UINT32_MAX));
  w.write("project.json", to_json(project));
  return files;
}

Kept take_kept(RootState& state, const fs::path& root) {
  Kept kept;
  if (!state.facts) {
    if (std::optional<KeptAnalysis> loaded = load_kept_analysis(root, base::build_identity::this_program(), &state.on_disk)) {
      kept.facts = std::move(loaded->facts);
      kept.entries = std::move(loaded->entries);
      kept.graph = std::move(loaded->graph);
      state.index_memo = std::move(loaded->index);
      return kept;
    }
  }
  if (state.facts) kept.facts = std::move(*state.facts);
  if (state.entries) kept.entries = std::move(*state.entries);
  if (state.graph) kept.graph = std::move(*state.graph);
  state.facts.reset();
  state.entries.reset();
  state.graph.reset();
  return kept;
}

void keep(RootState& state, Analysis& a) {
  state.facts = std::move(a.facts);
  state.entries = std::move(a.entries);
  state.graph = std::move(a.graph);
}

// What the state holds, left in the index folder for the next process. A failure only
// costs that process the analysis.
void save_for_next_process(RootState& state, const fs::path& root) {
  KeptAnalysis kept{std::move(*state.facts), std::move(*state.entries), std::move(*state.graph),
                    std::move(state.index_memo)};
  if (base::Status s = save_kept_analysis(root, base::build_identity::this_program(), kept, &state.on_disk); !s) {
    say_err(fmt::format("! {}\n", s.message()));
  }
  state.facts = std::move(kept.facts);
  state.entries = std::move(kept.entries);
  state.graph = std::move(kept.graph);
  state.index_memo = std::move(kept.index);
}

std::string stem_or_default(const fs::path& output) {
  if (!output.has_filename()) return "MORVEX";
  const std::string stem = output.stem().string();
  if (stem.empty() || !base::unicode::is_valid_utf8(stem)) return "MORVEX";
  return stem;
}

fs::path chat_fallback_path(const fs::path& output) {
  const std::string stem = stem_or_default(output);
  std::string ext = output.has_filename() ? output.extension().string() : std::string();
  if (ext.starts_with('.')) ext.erase(0, 1);
  const std::string name = !ext.empty() && base::unicode::is_valid_utf8(ext) ? fmt::format("{}.chat.{}", stem, ext)
                                                                             : fmt::format("{}.chat.txt", stem);
  const fs::path parent = output.parent_path();
  return (parent.empty() ? fs::path(".") : parent) / name;
}

// Writes a file the user named: atomically, or in place over a device or FIFO.
base::Status write_user_file(const fs::path& path, std::string_view text) {
  // A file that holds the text already keeps its stamp: the next run reads the map among
  // the documents, and an unchanged stamp spares it that and a rewrite of what it kept.
  if (base::Result<std::string> there = base::atomic_file::read_regular_file(path, text.size() + 1);
      there && *there == text) {
    return base::ok();
  }
  clipboard::DeliveryOptions to_file;
  to_file.output = path;
  auto delivered = clipboard::emit(text, to_file);
  if (!delivered) return base::error(delivered.message());
  return base::ok();
}

// The cause of a failed write, without the "Failed to write {path}: " it begins with.
std::string write_cause(const std::string& message, const fs::path& path) {
  const std::string prefix = fmt::format("Failed to write {}: ", path.string());
  return message.starts_with(prefix) ? message.substr(prefix.size()) : message;
}

// The lines to add to an ignore file's bytes (any bytes: only lines are compared).
std::string gitignore_addition(std::string_view text) {
  std::vector<std::string> missing = ensure_gitignore(text);
  if (missing.empty()) return {};
  std::string add;
  if (!text.empty() && text.back() != '\n') add += '\n';
  if (missing.size() == 2) {
    if (!text.empty()) add += '\n';
    add += "# morvex artifacts (regenerable, not committed - DEC-10)\n";
  }
  for (const std::string& line : missing) add += line + "\n";
  return add;
}

// Appends the managed lines; an existing file that cannot be read is left alone.
base::Status update_gitignore(const fs::path& root) {
  const fs::path path = root / ".gitignore";
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  std::string text;
  if (fs::is_directory(status)) return base::error(fmt::format("Failed to write {}: Is a directory", path.string()));
  if (fs::exists(status) || fs::is_symlink(fs::symlink_status(path, ec))) {
    auto read = base::atomic_file::read_regular_file(path);
    if (!read) {
      say_err(fmt::format("! Could not read {}: {}\n", path.string(), write_cause(read.message(), path)));
      return base::ok();
    }
    text = std::move(*read);
  }
  const std::string add = gitignore_addition(text);
  if (add.empty()) return base::ok();
  return base::atomic_file::append_to_file(path, add);
}

void engine_layer_check(const types::MorvexFile& map, std::size_t total) {
  if (total < 10) return;
  std::size_t engine = 0;
  for (const types::Layer& l : map.layers) {
    if (l.number == 1 || l.number == 2) engine += l.entries.size();
  }
  if (engine == 0) {
    say_err(fmt::format("! Warning: generated map has {} files but 0 in engine layers (L1/L2).\n", total));
    say_err("  The map may be missing core source files. Check that src/, lib/, or include/ directories are not excluded.\n");
  } else if (engine * 10 < total) {
    say_err(fmt::format("! Warning: only {}/{} files are in engine layers (L1/L2).\n", engine, total));
    say_err("  The map may be dominated by docs, configs, or test artifacts.\n");
  }
}

}  // namespace

void (*after_map_pass_hook)(const fs::path& root) = nullptr;

void clear_kept_results() {
  const std::lock_guard guard(g_roots_lock);
  for (auto& [root, state] : g_roots) {
    const std::lock_guard hold(state->lock);
    state->facts.reset();
    state->entries.reset();
    state->graph.reset();
    state->index_memo = {};
    state->on_disk.reset();
  }
}

base::Status generate_with_purpose_prompt(const fs::path& root, const fs::path& output, const GenerateOptions& options,
                                          bool allow_prompt) {
  auto purpose = purpose::resolve_purpose(root, output, options.purpose, allow_prompt);
  if (!purpose) return base::error(purpose.message());
  config::GeneratorConfig settings = config::GeneratorConfig::from_root(root);
  settings.project_name = options.name.value_or("");
  settings.purpose = std::move(*purpose);

  RootState& state = root_state(root);
  Kept kept;
  {
    const std::lock_guard hold(state.lock);
    kept = take_kept(state, root);
  }
  const std::vector<std::string> include_exts = settings.include_exts;
  Analysis a = analyse(root, std::move(settings), std::move(kept));
  engine_layer_check(a.map, a.total_files);
  say_err(generator::collect::tracked_but_skipped_note(root, a.facts.excluded_dirs, include_exts));
  if (a.map.layers.empty() || a.total_files == 0) {
    say_err("X Generated map would be empty. No source files were found matching the expected extensions.\n");
    say_err("  (Auto-detected from project root markers like Cargo.toml or package.json)\n");
    say_err("  If you are using a different language, please ensure files are in this directory, or run manually from the root.\n");
    return base::ok();
  }
  if (after_map_pass_hook != nullptr) after_map_pass_hook(root);

  std::vector<index::FileEntry> files;
  {
    const IndexLock lock(state, root / index::kIndexDirName);
    IndexWriter writer(root);
    files = write_index(root, a, writer, state.index_memo);
  }

  const formatter::LayerNames names = formatter::layer_names(a.map);
  const std::string deps_section =
      formatter::dependency_section(deps::render::structured::render_structured(a.deps, a.map, 4));
  std::string rendered;
  if (options.format == "json") {
    auto json = formatter::to_json(a.map);
    if (!json) return base::error(fmt::format("JSON error: {}", json.message()));
    rendered = std::move(*json);
  } else if (options.format == "toml") {
    auto toml = formatter::to_toml(a.map);
    if (!toml) return base::error(fmt::format("TOML error: {}", toml.message()));
    rendered = std::move(*toml);
  } else {
    rendered = formatter::render_from_index(files, a.map, names) + deps_section;
  }
  if (base::Status s = write_user_file(output, rendered); !s) {
    return base::error(fmt::format("Failed to write {}: {}", output.string(), write_cause(s.message(), output)));
  }
  if (base::Status s = update_gitignore(root); !s) return s;

  {
    const std::lock_guard hold(state.lock);
    keep(state, a);
    save_for_next_process(state, root);
  }

  const std::string summary = fmt::format("* Generated {} ({} layers, {} files)", output.string(), a.map.layers.size(),
                                          a.total_files);
  if (!options.chat && !options.chat_stdout && !options.chat_output) {
    say_out(summary + "\n");
    return base::ok();
  }
  const bool plain_form = options.format == "json" || options.format == "toml";
  const std::string payload = clipboard::build_chat_payload(rendered, plain_form ? deps_section : std::string());
  if (options.chat_stdout) {
    say_out(payload);
    say_err(summary + " - wrote chat bundle to stdout\n");
    return base::ok();
  }
  if (options.chat_output) {
    const fs::path& target = *options.chat_output;
    if (base::Status s = write_user_file(target, payload); !s) {
      return base::error(fmt::format("Failed to write {}: {}", target.string(), write_cause(s.message(), target)));
    }
    say_out(fmt::format("{} - wrote chat bundle to {}\n", summary, target.string()));
    return base::ok();
  }
  const base::Status copied = clipboard::copy(payload);
  if (copied) {
    say_out(summary + " - copied to clipboard with deps + chat protocol\n");
    return base::ok();
  }
  const fs::path fallback = chat_fallback_path(output);
  if (base::Status s = write_user_file(fallback, payload); !s) {
    return base::error(fmt::format("Failed to write {} after clipboard failure: {}", fallback.string(),
                                   write_cause(s.message(), fallback)));
  }
  say_err(fmt::format("! Clipboard unavailable: {}\n", copied.message()));
  say_out(fmt::format("{} - wrote chat bundle to {}\n", summary, fallback.string()));
  return base::ok();
}

base::Status generate(const fs::path& root, const fs::path& output, const GenerateOptions& options) {
  return generate_with_purpose_prompt(root, output, options, true);
}

void with_index_lock(const fs::path& root, const std::function<void()>& body) {
  RootState& state = root_state(root);
  const IndexLock lock(state, root / index::kIndexDirName);
  body();
}

}  // namespace morvex::commands::generate_cmd
