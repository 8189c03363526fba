#pragma once
// Where each record of a store lives: one directory per record kind under
// `records/`, and one file per record, named from its id so that any id gives one
// safe, stable file name.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace olvet::model::project_store::shard {

// The five kinds of record file, in their fixed order.
enum class RecordKind { Issue, Decision, Milestone, Epic, Person };

inline constexpr std::array<RecordKind, 5> all_record_kinds = {
    RecordKind::Issue, RecordKind::Decision, RecordKind::Milestone, RecordKind::Epic, RecordKind::Person};

// The kind's directory under `records/`: "issues", "decisions", "milestones", "epics", "people".
std::string_view record_kind_dir(RecordKind kind);

// The file name stem for an id: the id itself when it is not empty and made only of
// ASCII letters, digits, '-', '.' and '_'; otherwise every other character becomes
// one '_', followed by '-' and the FNV-1a 64 hash of the id's bytes in hexadecimal.
std::string safe_filename(std::string_view id);

// <store_dir>/records/<kind dir>/<safe_filename(id)>.rec
std::filesystem::path record_path(const std::filesystem::path& store_dir, RecordKind kind, std::string_view id);

}  // namespace olvet::model::project_store::shard
