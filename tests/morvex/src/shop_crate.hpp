#pragma once
// The small Rust crate several code-map tests map: a binary that opens a documented record
// store, a test of it, and one document.

#include <string_view>

namespace morvex_test {

// src/store.rs, the one documented public function.
inline constexpr std::string_view kShopStore =
    "//! Record storage for the shop.\n\n/// Opens the record store on disk.\npub fn open_store() -> u32 {\n    7\n}\n";

// Writes the crate into `repo` (anything with `write(relative path, text)`).
template <class Repo>
void write_shop_crate(const Repo& repo) {
  repo.write("Cargo.toml", "[package]\nname = \"shop\"\nversion = \"0.1.0\"\ndescription = \"A shop.\"\n");
  repo.write("src/main.rs", "mod store;\nuse crate::store::open_store;\n\nfn main() {\n    open_store();\n}\n");
  repo.write("src/store.rs", kShopStore);
  repo.write("tests/store_test.rs", "#[test]\nfn open_store() {}\n");
  repo.write("docs/storage.md", "# Storage\n\nThe record store keeps every record on disk.\n");
}

}  // namespace morvex_test
