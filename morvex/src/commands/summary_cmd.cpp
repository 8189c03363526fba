#include "morvex/src/commands/summary_cmd.hpp"

#include "morvex/src/config/load.hpp"

namespace morvex::commands::summary_cmd {

SubsystemNames declared_subsystem_names(const std::filesystem::path& root) {
  SubsystemNames out;
  const std::filesystem::path path = root / "morvex.toml";
  auto text = config::load::read_text_file(path);
  if (!text) return out;
  auto doc = config::load::parse_toml_file(*text, path.string());
  if (!doc) return out;
  const auto* subsystem = doc->find("subsystem");
  if (subsystem == nullptr || !subsystem->is_table()) return out;
  for (const auto& entry : subsystem->table()->entries) out.insert(entry.key);
  return out;
}

}  // namespace morvex::commands::summary_cmd
