/*
 * Finds the files the map covers and turns each into an entry under its layer. collect_files walks
 * the tree and then drops what lies in folders git ignores; its sorted list goes to
 * classify_by_layer. That function works in two stages: parallel tasks read the cache and memo and
 * write only to their own slot, then a serial loop moves the slots into the cache, the memo and
 * the result in collection order. tracked_but_skipped_note separately reports tracked source files
 * in the folders left out.
 */
#include "morvex/src/generator/collect.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <variant>
#include <cstdio>
#include <memory>
#include <optional>

#include "base/src/file_stamp.hpp"
#include "base/src/parallel.hpp"
#include "base/src/progress_bar.hpp"
#include "base/src/sha256.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/config/exclusion.hpp"
#include "morvex/src/generator/entry.hpp"
#include "morvex/src/index/git.hpp"
#include "morvex/src/index/freshness.hpp"
#include "morvex/src/inference/layer.hpp"
#include "morvex/src/generator_cpp.hpp"
#include "morvex/src/lang_cpp.hpp"
#include "morvex/src/path_utils.hpp"
#include "tarnwick/src/taxonomy.hpp"
#include "tarnwick/src/taxonomy/rules.hpp"

namespace morvex::generator::collect {

namespace fs = std::filesystem;

namespace {

bool is_generated_name(std::string_view name) {
  // These names are refused even when their extension is wanted: "api.pb.go" would otherwise pass
  // as a Go file, and MORVEX.md is the rendered map itself.
  return name == "MORVEX.md" || name.ends_with(".pb.go") || name.starts_with("zz_generated.");
}

// What the pass made of one file.
struct Slot {
  // When set, the file was not read and `entry` is empty, so the merging loop must skip the slot
  // before it touches the entry.
  std::optional<std::string> error;
  std::optional<std::string> skipped_fingerprint;  // of a file left out, when it still exists
  // Kept here until the tasks are done, since they share the cache and may not change it.
  std::optional<CachedFileFacts> fresh;  // a new record for the cache
  std::uint8_t layer = 0;
  std::optional<types::FileEntry> entry;
  base::sha256::Digest digest{};
  path_utils::SubprojectMatch match;
  // Filled for C++ paths when a memo is in use; a kept entry is reused only if its pairing equals
  // this one.
  std::optional<generator_cpp::Pairing> paired;
  std::optional<base::file_stamp::FileStamp> stamp;  // while it stands for the text read
  std::optional<generator_cpp::PairedHeader> paired_header;
};

}  // namespace

bool is_excluded(const walk::WalkEntry& entry, const std::vector<std::string>& excluded) {
  // The root itself is exempt, so a repository in a folder called ".work" or named like an
  // excluded one is still walked.
  if (entry.depth == 0) return false;
  const std::string name = walk::lossy_utf8(entry.path.filename().native());
  if (!name.empty() && name.front() == '.') return true;
  return std::find(excluded.begin(), excluded.end(), name) != excluded.end();
}

bool is_collected_name(std::string_view raw_name, const std::vector<std::string>& include_exts) {
  if (is_generated_name(walk::lossy_utf8(raw_name))) return false;
  // The last dot counts: "a.test.ts" has the extension "ts". Names without a dot, such as
  // "Makefile", and names whose only dot comes first, such as ".profile", have none. The
  // comparison is case-sensitive, and the listed extensions carry no dot.
  const std::size_t dot = raw_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = raw_name.substr(dot + 1);
  if (!base::unicode::is_valid_utf8(ext)) return false;
  return std::find(include_exts.begin(), include_exts.end(), ext) != include_exts.end();
}

std::vector<fs::path> collect_files(const fs::path& root, const config::GeneratorConfig& settings,
                                    std::vector<std::string>* skipped_dirs) {
  std::vector<fs::path> out;
  std::vector<std::string> unless_ignored;  // folders entered unless git ignores them
  walk::walk_tree(
      root,
      [&](const walk::WalkEntry& entry) {
        if (entry.depth == 0) return false;
        // The exclusion list holds for file names too, not just folders.
        if (!entry.is_directory) return is_excluded(entry, settings.exclude_dirs);
        const std::string relative = relative_path(entry.path, root);
        const std::string name = walk::lossy_utf8(entry.path.filename().native());
        switch (config::exclusion::judge_dir(root, relative, name, settings.exclude_dirs)) {
          case config::exclusion::Verdict::Enter: return false;
          // Entered for now and settled after the walk, so that git is asked once about all such
          // folders rather than once for each.
          case config::exclusion::Verdict::EnterUnlessIgnored: unless_ignored.push_back(relative); return false;
          case config::exclusion::Verdict::Skip:
            // Hidden folders are skipped without being reported.
            if (skipped_dirs != nullptr && !name.starts_with('.')) skipped_dirs->push_back(relative);
            return true;
        }
        return true;
      },
      [&](const walk::WalkEntry& entry) {
        if (entry.is_regular_file && is_collected_name(entry.path.filename().native(), settings.include_exts)) {
          out.push_back(entry.path);
        }
      });
  if (const auto ignored = config::exclusion::ignored_by_git(root, unless_ignored); !ignored.empty()) {
    // Files below these folders were already collected during the walk and are taken out again
    // here.
    std::erase_if(out, [&](const fs::path& p) { return config::exclusion::lies_below(relative_path(p, root), ignored); });
    if (skipped_dirs != nullptr) {
      for (const std::string& d : unless_ignored) {
        // Only folders that git does ignore count as skipped; the others were entered and their
        // files stay in the list.
        if (ignored.contains(d)) skipped_dirs->push_back(d);
      }
    }
  }
  // fs::path compares component by component.
  std::stable_sort(out.begin(), out.end());
  return out;
}

std::string tracked_but_skipped_note(const fs::path& root, const std::vector<std::string>& skipped,
                                     const std::vector<std::string>& include_exts) {
  if (skipped.empty()) return {};
  std::vector<std::string> dirs = skipped;
  std::sort(dirs.begin(), dirs.end());
  std::vector<std::string> args{"ls-files", "-z", "--"};
  // The literal prefix keeps git from reading characters such as "*" or "[" in a folder name as a
  // pattern. With -z the names come back unquoted, each ended by a NUL byte.
  for (const std::string& d : dirs) args.push_back(":(literal)" + d);
  const base::process::Outcome outcome = index::git::run(root, args, std::chrono::seconds(10));
  const auto* done = std::get_if<base::process::Finished>(&outcome);
  // The note is only a hint: when git cannot run or fails, there is none.
  if (done == nullptr || !done->success()) return {};
  // Files per skipped folder, in the folders' order.
  std::vector<std::size_t> counts(dirs.size(), 0);
  std::size_t total = 0;
  std::string_view rest = done->out;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    const std::string_view file = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    const std::size_t slash = file.rfind('/');
    // Git lists all tracked files of these folders, but only those the map would have collected by
    // name are counted.
    if (!is_collected_name(slash == std::string_view::npos ? file : file.substr(slash + 1), include_exts)) continue;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
      // The slash must follow the folder name, so "lib2/a.c" is not counted under "lib". The first
      // folder that fits takes the file, so it adds one to the total.
      if (file.size() > dirs[i].size() && file.starts_with(dirs[i]) && file[dirs[i].size()] == '/') {
        ++counts[i];
        ++total;
        break;
      }
    }
  }
  if (total == 0) return {};
  std::vector<std::string> folders;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    if (counts[i] > 0) folders.push_back(fmt::format("{}/ ({})", dirs[i], counts[i]));
  }
  // With seven folders, five are named and " and 2 more folders" follows.
  constexpr std::size_t kShown = 5;
  std::string named = fmt::format("{}", fmt::join(folders.begin(), folders.begin() + std::min(kShown, folders.size()), ", "));
  if (folders.size() > kShown) named += fmt::format(" and {} more folders", folders.size() - kShown);
  return fmt::format("! Skipped {} tracked source file{} under {}; `exclude_dirs` in .morvex.toml lists the folders "
                     "the map leaves out\n",
                     total, total == 1 ? "" : "s", named);
}

// Compares text only and resolves neither "." nor links, so both paths must be spelled from the
// same root. "/repo/src/a.cpp" under "/repo" gives "src/a.cpp"; the root itself gives an empty
// view, a path elsewhere gives nothing. The view points into `path` and must not outlive it.
std::optional<std::string_view> relative_bytes(const fs::path& path, const fs::path& root) {
  const std::string_view text = path.native();
  const std::string_view prefix = root.native();
  if (!text.starts_with(prefix)) return std::nullopt;
  std::string_view rest = text.substr(prefix.size());
  // "/repo-other/x" is not below "/repo".
  if (!rest.empty() && !prefix.empty() && prefix.back() != '/' && rest.front() != '/') return std::nullopt;
  while (rest.starts_with('/')) rest.remove_prefix(1);
  return rest;
}

std::string relative_path(const fs::path& path, const fs::path& root) {
  const std::optional<std::string_view> rest = relative_bytes(path, root);
  // A path outside the root and the root itself both give an empty string; callers that must tell
  // them apart need relative_bytes.
  if (!rest) return {};
  std::string out = walk::lossy_utf8(*rest);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::map<std::uint8_t, std::vector<types::FileEntry>> classify_by_layer(const std::vector<fs::path>& paths,
                                                                        const fs::path& root, FactsCache& cache,
                                                                        PassWorkers workers, EntryMemo* memo) {
  const std::vector<path_utils::Subproject> subprojects = path_utils::find_subprojects(paths, root);
  auto taxonomy_ptr = std::make_shared<const tarnwick::taxonomy::rules::Taxonomy>(tarnwick::taxonomy::load_taxonomy(root));
  const tarnwick::taxonomy::rules::Taxonomy& taxonomy = *taxonomy_ptr;
  // Kept entries were built under the memo's taxonomy, so a changed taxonomy makes all of them
  // unusable for this run. The memo is still refilled at the end.
  const bool memo_usable = memo != nullptr && memo->taxonomy && *memo->taxonomy == taxonomy;
  // Sized once and never resized, so tasks can write their slots without a lock and pointers into
  // a slot stay good.
  std::vector<Slot> slots(paths.size());
  base::progress_bar::ProgressBar bar;
  base::progress_bar::start(bar, paths.size());
  // One task per file from its read to its entry, so that the worker's parse memo of
  // the text serves every extractor the entry builder calls. The cache is only read
  // here; new records join it below, in collection order.
  base::parallel::for_each_index(paths.size(), workers.count, [&](std::size_t i) {
    const fs::path& path = paths[i];
    Slot& slot = slots[i];
    const std::string relative = relative_path(path, root);
    const CachedFileFacts* record = cache.find(path);
    // Taken before the read. The check after the read takes a second stamp, so a change made in
    // between can be noticed.
    const std::optional<base::file_stamp::FileStamp> stamp = base::file_stamp::stamp_of(path);
    // A file whose stamp is the one its record was read under is not read again.
    const bool unchanged = record != nullptr && stamp && [&] {
      const auto at = cache.stamps.find(path.native());
      return at != cache.stamps.end() && at->second == *stamp;
    }();
    base::sha256::Digest digest{};
    if (unchanged) {
      digest = record->digest;
      // Carried over, because the merging loop erases the stamp of any file whose slot has none.
      slot.stamp = stamp;
    } else {
      const std::int64_t read_at = base::file_stamp::now_ns();
      base::Result<std::string> source = read_source(path);
      if (!source) {
        // Held back rather than printed here, so that warnings appear in collection order and do
        // not mix between threads.
        slot.error = fmt::format("warning: skipping {}: {}\n", relative, source.message());
        // Recorded, so that the index stays fresh until the file changes.
        slot.skipped_fingerprint = index::freshness::hash_current_file(path);
        base::progress_bar::inc(bar);
        return;
      }
      if (stamp && base::file_stamp::stands_for_read(*stamp, base::file_stamp::stamp_of(path), read_at,
                                                     base::file_stamp::racy_window_ns)) {
        // Without a stamp the record is still good for this run, but the next pass has to read the
        // file again.
        slot.stamp = stamp;
      }
      digest = base::sha256::digest(*source);
      if (record == nullptr || record->digest != digest) {
        slot.fresh = extract_file_facts(path.native(), std::move(*source), digest);
        // The text has been moved into the new record, so from here on it is reached through
        // `record` only.
        record = &*slot.fresh;
      }
    }
    slot.digest = digest;
    slot.match = path_utils::match_subproject(relative, subprojects);
    const path_utils::SubprojectMatch& match = slot.match;
    if (memo != nullptr && lang_cpp::is_cpp_path(path.native())) {
      const auto seen = memo->paired.find(path.native());
      slot.paired = generator_cpp::pairing(root, path, seen == memo->paired.end() ? nullptr : &seen->second,
                                           slot.paired_header);
    }
    if (memo_usable) {
      const auto kept = memo->entries.find(path.native());
      // The digest covers the file's own text alone. When a subproject appears above an untouched
      // file, the digest still matches but the directory and inner path do not, and the entry must
      // be rebuilt.
      if (kept != memo->entries.end() && kept->second.digest == digest && kept->second.subproject == match.dir &&
          kept->second.local_path == match.inner && kept->second.pairing == slot.paired) {
        slot.layer = kept->second.layer;
        slot.entry = kept->second.entry;
        // Each way out of the task advances the bar once, so that it reaches the number of paths.
        base::progress_bar::inc(bar);
        return;
      }
    }
    const inference::layer::Placement placement =
        inference::layer::infer_placement(match.inner, path.native(), record->source);
    slot.layer = placement.layer;
    slot.entry = entry::create_entry_for_record(relative, match.inner, path, *record, slot.layer, match.dir, taxonomy,
                                                memo != nullptr ? &slot.paired : nullptr);
    // Set after the builder returns. Entries taken from the memo already carry both values, as
    // they were stored after this step.
    slot.entry->library_layer = placement.library_layer;
    slot.entry->engine_by_stereotype = placement.engine_by_stereotype;
    base::progress_bar::inc(bar);
  });
  // Cleared before the loop below prints its warnings.
  base::progress_bar::finish_and_clear(bar);

  std::map<std::uint8_t, std::vector<types::FileEntry>> layers;
  // Starts empty and takes in this run's files only, so entries of deleted files do not pile up in
  // the memo.
  EntryMemo next;
  cache.skipped.clear();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Slot& slot = slots[i];
    if (slot.stamp) {
      cache.stamps.insert_or_assign(paths[i].native(), *slot.stamp);
    } else {
      cache.stamps.erase(paths[i].native());
    }
    if (slot.error) {
      std::fputs(slot.error->c_str(), stderr);
      if (slot.skipped_fingerprint) {
        cache.skipped.insert_or_assign(relative_path(paths[i], root), std::move(*slot.skipped_fingerprint));
      }
      continue;
    }
    if (slot.fresh) cache.records.insert_or_assign(paths[i].native(), std::move(*slot.fresh));
    if (memo != nullptr) {
      // Copies the entry, and so must come before the line that moves it into its layer.
      next.entries.emplace(paths[i].native(),
                           KeptEntry{slot.digest, slot.match.dir, slot.match.inner, slot.layer, slot.paired, *slot.entry});
      if (slot.paired_header) next.paired.emplace(paths[i].native(), std::move(*slot.paired_header));
    }
    layers[slot.layer].push_back(std::move(*slot.entry));
  }
  if (memo != nullptr) {
    // The old memo is replaced only here, after the tasks that read it have ended. The taxonomy
    // goes along for the next run to compare with its own.
    next.taxonomy = std::move(taxonomy_ptr);
    *memo = std::move(next);
  }
  return layers;
}

}  // namespace morvex::generator::collect
