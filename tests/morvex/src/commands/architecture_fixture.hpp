/*
 * Builds a small repository on disk together with the index records that describe it. Symbols,
 * calls and hashes in the records come from the real generation code, while layers, subsystems and
 * edges are typed in by hand. sources() is the one list that both halves walk. write() puts the
 * source files down first, because records() hashes them from disk, and then stores the records as
 * JSON under .morvex.
 */
#pragma once
// One mapped repository for the architecture documents: the subsystems api and core,
// declared in morvex.toml, and web, not declared; production, test and fixture files,
// one without a recorded hash; public, private and trait-implementing symbols as
// generation extracts them from the real sources, with and without docs and
// signatures; an import cycle between api and core, a dependency the declared rules do
// not allow, an intra-package edge and call edges; declared intent facts that resolve
// and one that needs a repair; two declared flows, one starting at an inferred entry
// point; and a Cargo.toml whose description is the recorded purpose.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/src/json/codec.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/generator.hpp"
#include "morvex/src/index.hpp"
#include "morvex/src/index/freshness.hpp"

namespace morvex_test {

namespace architecture_fixture {

namespace idx = morvex::index;
using tarnwick::file_context::FileContextKind;

inline const char* const kServer = R"(//! The HTTP server of the fixture.

use crate::core::store;

/// Starts the server and registers its routes.
///
/// Later paragraphs are not part of the first one.
pub fn main() {
    let mut router = Router::default();
    router.register("/items", handle_items);
    serve(router);
}

/// Serves.
pub fn serve(router: Router) {
    store::save(router.routes.len());
}

fn handle_items() -> usize {
    crate::core::model::count()
}

pub struct Router {
    pub routes: Vec<String>,
}

impl Default for Router {
    fn default() -> Self {
        Router { routes: Vec::new() }
    }
}

impl Router {
    /// Registers a handler for one path of the server.
    pub fn register(&mut self, path: &str, _handler: fn() -> usize) {
        self.routes.push(path.to_string());
    }
}
)";

inline const char* const kRoutes = R"(/** The routes the server answers. */
export const ROUTES = ["/items"];

export function routeCount(): number {
  return ROUTES.length;
}
)";

inline const char* const kApiTest = R"(#[test]
fn serves() {
    assert!(true);
}
)";

inline const char* const kModel = R"(/// The model of the domain: one count of items.
pub struct Model {
    pub items: usize,
}

/// Count.
pub fn count() -> usize {
    0
}

/// Returns the name of the model here.
pub fn model_name() -> &'static str {
    "model"
}
)";

inline const char* const kStore = R"(/// Saves the number of routes to the store file on disk.
pub fn save(n: usize) {
    std::fs::write("store.txt", n.to_string()).unwrap();
}
)";

inline const char* const kSample = R"(pub fn sample() -> usize {
    1
}
)";

inline const char* const kApp = R"("""The web front of the fixture."""

from flask import Flask

app = Flask(__name__)


@app.route("/")
def index():
    """Shows the index page with every item of the store."""
    return render()


def render():
    return "items"
)";

// Three anchors name a symbol that their file does not define: save in api/server.rs, which only
// calls it, save in core/model.rs, though it is defined in core/store.rs, and load, which none of
// the sources define. Neither core -> api nor web -> core is in the allowed list, and both occur
// among the edges in records().
inline const char* const kMorvexToml = R"([subsystem.api]
files = ["api/**", "tests/**"]
purpose = "The HTTP surface."
non_responsibility = [
  { text = "Does not persist anything itself.", file = "api/server.rs", symbol = "serve" },
  { text = "Anchored in another file.", file = "api/server.rs", symbol = "save" },
]

[subsystem.core]
files = ["core/**"]
purpose = "The domain and its storage."

[architecture]
allowed_dependency = ["api -> core", "web -> api"]

[architecture.system.style]
text = "A layered service: api over core."
file = "core/model.rs"
symbol = "Model"

[[architecture.system.entry_point]]
text = "The server starts in main."
file = "api/server.rs"
symbol = "main"

[[architecture.system.persistence_boundary]]
text = "Everything is saved through save."
file = "core/model.rs"
symbol = "save"

[[architecture.system.external_interface]]
text = "The routes answer HTTP."
file = "api/routes.ts"
symbol = "routeCount"

[[architecture.system.invariant]]
text = "A count is never negative."
file = "core/model.rs"
symbol = "count"

[[architecture.flow]]
id = "serve-request"
label = "Serving a request"
trigger = "An HTTP request arrives."
file = "api/server.rs"
symbol = "main"

[[architecture.flow.step]]
subsystem = "core"
text = "The count is saved."
file = "core/store.rs"
symbol = "save"

[[architecture.flow.step]]
subsystem = "core"
text = "A step whose symbol is gone."
file = "core/store.rs"
symbol = "load"

[[architecture.flow]]
id = "count-items"
label = "Counting items"
trigger = "Someone asks for the count."
file = "core/model.rs"
symbol = "count"
result = { text = "The number of items.", file = "core/model.rs", symbol = "count" }
state_read = [{ text = "The model's items.", file = "core/model.rs", symbol = "Model" }]
)";

// The description has to stay equal to the one_liner that records() sets, since the two are
// separate literals.
inline const char* const kCargo = R"([package]
name = "fixture"
description = "A small service for the tests."

[dependencies]
serde = "1"
)";

// path is relative to the repository root. text only points at one of the string literals above,
// which live for the whole program, so copies of a Source stay valid.
struct Source {
  std::string path;
  const char* text;
  FileContextKind kind;
};

// The order is a contract: records() fills in files by position, so 0 is api/server.rs, 3 is
// core/model.rs and 6 is web/app.py. Add a new source at the end, and update total_files and the
// subsystem file lists with it.
inline std::vector<Source> sources() {
  return {{"api/server.rs", kServer, FileContextKind::Production},
          {"api/routes.ts", kRoutes, FileContextKind::Production},
          {"tests/api_test.rs", kApiTest, FileContextKind::Test},
          {"core/model.rs", kModel, FileContextKind::Production},
          {"core/store.rs", kStore, FileContextKind::Production},
          {"core/fixtures/sample.rs", kSample, FileContextKind::Fixture},
          {"web/app.py", kApp, FileContextKind::Production}};
}

inline void write_file(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

using Records = morvex::commands::chapters_cmd::IndexRecords;

// The index records of the fixture whose sources lie under `root`.
inline Records records(const std::filesystem::path& root) {
  namespace gen = morvex::commands::generate_cmd;
  Records r;
  std::vector<gen::FileCalls> calls;
  for (const Source& s : sources()) {
    idx::FileEntry f;
    f.path = s.path;
    f.file_kind = s.kind;
    f.description = "What " + s.path + " does.";
    r.files.push_back(f);
    const std::string absolute = (root / s.path).string();
    // Facts are extracted from the text in memory, while the hash below is taken from the file
    // under root; the two describe the same content only when the sources were written unchanged.
    const auto cached = morvex::generator::extract_file_facts(absolute, s.text, {});
    for (auto& symbol : gen::extract_file_symbols(absolute, s.path, cached)) r.symbols.push_back(std::move(symbol));
    calls.push_back(gen::file_calls(s.path, cached));
    // The result is dereferenced directly, so each source but api/routes.ts has to exist under
    // root before records() is called.
    if (s.path != "api/routes.ts") r.project.file_hashes[s.path] = *idx::freshness::hash_current_file(absolute);
  }
  // Runs after the loop because only then do r.symbols and calls cover all the files: server.rs
  // calls into store.rs, which comes later in the list.
  gen::cross_reference(r.symbols, calls);

  // The reference stays valid because nothing is added to r.files after the loop. Files 2 and 5,
  // the test and the fixture source, are not touched below and keep what the loop gave them.
  idx::FileEntry& server = r.files[0];
  server.layer = 3;
  server.description = "The HTTP server of the fixture.";
  server.description_authored = true;
  server.hotspot = true;
  server.role = morvex::types::FileRole::Controller;
  server.exports = {"main", "serve", "Router"};
  r.files[1].layer = 2;
  r.files[1].exports = {"ROUTES", "routeCount"};
  r.files[3].layer = 1;
  r.files[3].role = morvex::types::FileRole::Model;
  r.files[3].exports = {"Model", "count", "model_name"};
  r.files[4].layer = 2;
  r.files[4].role = morvex::types::FileRole::OsIntegration;
  r.files[6].layer = 3;

  r.project.name = "fixture";
  r.project.one_liner = "A small service for the tests.";
  r.project.language_primary = "rust";
  r.project.languages = {"rust", "python", "typescript"};
  r.project.total_files = 7;
  r.project.subsystems = {"api", "core", "web"};
  r.project.entry_points = {"api/server.rs"};
  // Fixed values instead of the clock or a real commit keep output that prints them the same from
  // run to run.
  r.project.generated_at = "2024-01-01T00:00:00Z";
  r.project.tarnwick_version = "0.3.0";
  r.project.generated_at_commit = "0123abc";

  // Stored out of name order.
  r.subsystems.resize(3);
  r.subsystems[0].name = "web";
  r.subsystems[0].purpose = "Hand-written purpose of the web front.";
  r.subsystems[0].files = {"web/app.py"};
  r.subsystems[1].name = "core";
  r.subsystems[1].purpose = "The domain and its storage.";
  r.subsystems[1].files = {"core/store.rs", "core/model.rs", "core/fixtures/sample.rs"};
  r.subsystems[1].interface_symbols = {"count", "save"};
  r.subsystems[2].name = "api";
  r.subsystems[2].purpose = "The HTTP surface.";
  r.subsystems[2].files = {"api/server.rs", "api/routes.ts", "tests/api_test.rs"};
  r.subsystems[2].interface_symbols = {"main", "serve"};

  using idx::EdgeKind;
  // The mark is put on store.rs -> model.rs inside core, but also on a call from api to core, so
  // it does not follow subsystem borders.
  const std::optional<std::string> intra = std::string(idx::kIntraPackageAnnotation);
  // The edges need no matching import in the sources: model.rs imports nothing, yet has an edge to
  // routes.ts. There is no cycle between files, since routes.ts has no outgoing edge. It appears
  // only when paths are mapped to subsystems, where server.rs -> model.rs gives api -> core and
  // model.rs -> routes.ts gives core -> api.
  r.edges = {
      {"api/server.rs", "core/store.rs", EdgeKind::Import, std::nullopt},
      {"api/server.rs", "core/model.rs", EdgeKind::Import, std::nullopt},
      {"core/model.rs", "api/routes.ts", EdgeKind::Import, std::nullopt},  // a cycle, and not allowed
      {"core/store.rs", "core/model.rs", EdgeKind::Import, intra},
      {"web/app.py", "api/server.rs", EdgeKind::Import, std::nullopt},
      {"api/server.rs", "core/store.rs", EdgeKind::Call, std::nullopt},
      {"api/server.rs", "core/model.rs", EdgeKind::Call, intra},
      {"web/app.py", "core/model.rs", EdgeKind::Call, std::nullopt},
  };
  return r;
}

// Writes the index files of `r` under `root`/.morvex.
inline void write_index(const std::filesystem::path& root, const Records& r) {
  // Existing files are replaced, so a test can change the records returned by write() and call
  // this again to store them.
  const std::filesystem::path dir = root / ".morvex";
  write_file(dir / "project.json", base::json::codec::to_json(r.project));
  write_file(dir / "subsystems.json", base::json::codec::to_json(r.subsystems));
  write_file(dir / "files.json", base::json::codec::to_json(r.files));
  write_file(dir / "symbols.json", base::json::codec::to_json(r.symbols));
  write_file(dir / "edges.json", base::json::codec::to_json(r.edges));
}

// The sources, morvex.toml, Cargo.toml and the index under `root`.
inline Records write(const std::filesystem::path& root) {
  for (const Source& s : sources()) write_file(root / s.path, s.text);
  write_file(root / "morvex.toml", kMorvexToml);
  write_file(root / "Cargo.toml", kCargo);
  Records r = records(root);
  write_index(root, r);
  return r;
}

}  // namespace architecture_fixture

}  // namespace morvex_test
