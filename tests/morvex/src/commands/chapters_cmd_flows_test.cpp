/*
 * Checks how the source text of a file becomes flows. A file is used only while its content
 * matches the recorded hash; then facts are extracted, and each activation site gives one flow
 * whose nodes are the calls, opaque sites, state accesses, effects and subsystem transitions that
 * go with it. The fixture writes four small sources in Rust, Go, Python and TypeScript and records
 * their hashes. The expected strings hold line numbers of those sources, so a line added to one of
 * them moves the results. The last test builds the flows a second time with plain loops and
 * compares.
 */
#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "base/src/json/codec.hpp"
#include "base/src/sha256.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/commands/index_records.hpp"
#include "morvex/src/temp_repo.hpp"
#include "tarnwick/src/facts.hpp"

namespace ch = morvex::commands::chapters_cmd;
namespace idx = morvex::index;
namespace fs = std::filesystem;
using idx::EdgeKind;
using morvex_test::TempRepo;
using morvex_test::file_entry;
using tarnwick::file_context::FileContextKind;

namespace {

// A Rust file: a site in `run`, two calls on one line, a state write, a file-system
// effect, and a second `run` inside #[cfg(test)] whose call is test code.
const std::string kRust =
    "fn run() {\n"                                   // 1
    "    std::thread::spawn(move || helper());\n"    // 2
    "    let mut s = State { n: 0 };\n"              // 3
    "    s.n = 2;\n"                                 // 4
    "    std::fs::write(\"x\", \"y\").unwrap();\n"   // 5
    "    helper(); helper();\n"                      // 6
    "    helper();\n"                                // 7
    "}\n"                                            // 8
    "fn helper() {}\n"                               // 9
    "#[cfg(test)]\n"                                 // 10
    "mod tests {\n"                                  // 11
    "    fn run() {\n"                               // 12
    "        probe();\n"                             // 13
    "    }\n"                                        // 14
    "}\n";                                           // 15

// The same second `run` in Go, which has no test spans: its call is listed.
const std::string kGo =
    "package main\n"                          // 1
    "\n"                                      // 2
    "import \"net/http\"\n"                   // 3
    "\n"                                      // 4
    "func run() {\n"                          // 5
    "\thttp.HandleFunc(\"/\", handler)\n"     // 6
    "}\n"                                     // 7
    "\n"                                      // 8
    "func run() {\n"                          // 9
    "\tprobe()\n"                             // 10
    "}\n";                                    // 11

// Python: a method's site with its state reads and writes, a decorator, and a site
// outside any function.
const std::string kPython =
    "class Server:\n"                              // 1
    "    def handle(self, req):\n"                 // 2
    "        self.count = self.count + 1\n"        // 3
    "        return helper(req)\n"                 // 4
    "\n"                                           // 5
    "def helper(r):\n"                             // 6
    "    return r\n"                               // 7
    "\n"                                           // 8
    "@app.route(\"/x\")\n"                         // 9
    "def index():\n"                               // 10
    "    return helper(1)\n";                      // 11

// TypeScript: sites outside any function, with module-level calls and an effect.
const std::string kTypeScript =
    "import express from \"express\";\n"                       // 1
    "const app = express();\n"                                  // 2
    "app.get(\"/\", (req, res) => { handle(req); });\n"         // 3
    "export function handle(r: any) { console.log(r.body); }\n"  // 4
    "window.addEventListener(\"load\", () => handle(1));\n";    // 5

// "kind id start-end confidence" per node.
std::vector<std::string> nodes_of(const morvex::types::ArchitectureFlow& flow) {
  std::vector<std::string> out;
  for (const auto& n : flow.nodes) {
    EXPECT_EQ(n.provenance, "computed");
    // Nodes given to this helper must have a source: the check records a failure without stopping,
    // and the next statement reads the lines from it.
    EXPECT_TRUE(n.source.has_value());
    out.push_back(n.target_kind + " " + n.target_id + " " + std::to_string(n.source->start_line) + "-" +
                  std::to_string(n.source->end_line) + " " + n.confidence);
  }
  return out;
}

std::vector<std::string> ids_of(const std::vector<morvex::types::ArchitectureFlow>& flows) {
  std::vector<std::string> out;
  for (const auto& f : flows) out.push_back(f.id + " (" + f.label + ") " + f.confidence);
  return out;
}

using L = std::vector<std::string>;

// Files, hashes and membership describe the same four paths and have to stay in step. The Go file
// belongs to two subsystems, so it has no single owner and its call edges give no transitions.
struct Fixture {
  TempRepo repo;
  std::vector<idx::FileEntry> files = {file_entry("src/app/run.rs"), file_entry("cmd/srv/main.go"), file_entry("pkg/server.py"),
                                       file_entry("web/app.ts")};
  ch::FileHashes hashes;
  ch::FileMembership membership = {{"src/app/run.rs", {"app"}},
                                   {"pkg/server.py", {"py"}},
                                   {"web/app.ts", {"web"}},
                                   {"cmd/srv/main.go", {"app", "web"}}};

  Fixture() {
    // The temporary root's name holds "test": facts parsed under the joined path would
    // mark every field access and effect as test code and drop them from the flows.
    EXPECT_NE(repo.root.string().find("test"), std::string::npos);
    write("src/app/run.rs", kRust);
    write("cmd/srv/main.go", kGo);
    write("pkg/server.py", kPython);
    write("web/app.ts", kTypeScript);
  }
  // Writing through this method keeps the recorded hash equal to the content. A test that wants a
  // file to look edited writes through the repository directly and leaves the old hash behind.
  void write(const std::string& rel, const std::string& text) {
    repo.write(rel, text);
    hashes[rel] = base::sha256::hex_digest(text);
  }
};

}  // namespace

TEST(ArchitectureFlows, NodesOfEachLanguage) {
  Fixture fx;
  const std::vector<idx::EdgeRecord> edges = {
      {"src/app/run.rs", "pkg/server.py", EdgeKind::Call, std::nullopt},            // a transition
      {"src/app/run.rs", "web/app.ts", EdgeKind::Call, std::nullopt},               // another
      {"src/app/run.rs", "web/app.ts", EdgeKind::Call, std::nullopt},               // the same again
      {"pkg/server.py", "web/app.ts", EdgeKind::Call, "morvex:intra-package"},      // intra-package: none
      {"pkg/server.py", "src/app/run.rs", EdgeKind::Import, std::nullopt},          // an import: none
      {"cmd/srv/main.go", "src/app/run.rs", EdgeKind::Call, std::nullopt},          // shared file: none
      {"web/app.ts", "web/app.ts", EdgeKind::Call, std::nullopt},                   // one subsystem: none
  };
  const auto transitions = ch::subsystem_transitions(edges, fx.membership);
  // The repeated edge from app to web gives one transition. Files that have none are absent from
  // the map instead of having an empty list.
  EXPECT_EQ(transitions, (ch::SubsystemTransitions{{"src/app/run.rs", {"app->py", "app->web"}}}));

  const auto flows = ch::architecture_flows(fx.repo.root, fx.files, fx.hashes, edges, fx.membership);
  ASSERT_TRUE(std::is_sorted(flows.begin(), flows.end(), [](const auto& a, const auto& b) { return a.id < b.id; }));
  // By id in byte order: line 10 before line 4.
  EXPECT_EQ(ids_of(flows), (L{"cmd/srv/main.go:6:run (callback-surface: run) partial",
                              "pkg/server.py:10:index (decorator-activation: index) exact",
                              "pkg/server.py:4:Server::handle (callback-surface: Server::handle) partial",
                              "pkg/server.py:9:<module> (registration-site: <module>) partial",
                              "src/app/run.rs:4:run (callback-surface: run) partial",
                              "web/app.ts:3:<module> (callback-surface: <module>) partial",
                              "web/app.ts:5:<module> (registration-site: <module>) partial"}));
  // Returns the first flow whose id starts with the prefix, so the prefix has to be long enough to
  // pick one site. Without a match the failure is recorded and an empty flow returned, which lets
  // the comparison that follows fail in the normal way.
  auto flow = [&](std::string_view id_prefix) {
    for (const auto& f : flows) {
      if (f.id.starts_with(id_prefix)) return f;
    }
    ADD_FAILURE() << id_prefix;
    return morvex::types::ArchitectureFlow{};
  };

  // Rust: the two calls of line 6 are one node, line 7's stays; the cfg(test) call of
  // the second `run` is not listed; the transitions carry the site's anchor; a type
  // reference (State) is no call; the library reports a method call as a field read.
  EXPECT_EQ(nodes_of(flow("src/app/run.rs")),
            (L{"call:exact helper 2-2 exact", "call:partial std::thread::spawn 2-2 partial",
               "entry:callback-surface run 4-4 partial", "state-write s.n 4-4 exact",
               "subsystem-transition app->py 4-4 partial", "subsystem-transition app->web 4-4 partial",
               "call:partial std::fs::write 5-5 partial",
               "call:partial std::fs::write(\"x\",\"y\")::unwrap 5-5 partial",
               "effect:filesystem std::fs::write 5-5 exact", "state-read std::fs::write(\"x\", \"y\").unwrap 5-5 exact",
               "call:exact helper 6-6 exact", "call:exact helper 7-7 exact"}));
  // Go: the same second `run` has its call listed.
  EXPECT_EQ(nodes_of(flow("cmd/srv/main.go")),
            (L{"call:partial http::HandleFunc 6-6 partial", "entry:callback-surface run 6-6 partial",
               "state-read http.HandleFunc 6-6 exact", "call:partial probe 10-10 partial"}));
  // Python: the method's state nodes; the decorator site is exact.
  EXPECT_EQ(nodes_of(flow("pkg/server.py:4")),
            (L{"state-read self.count 3-3 exact", "state-write self.count 3-3 exact",
               "call:exact helper 4-4 exact", "entry:callback-surface Server::handle 4-4 partial"}));
  // Both handle and index call helper, and each flow gets just its own call, because calls are
  // matched by the name of their caller.
  EXPECT_EQ(nodes_of(flow("pkg/server.py:10")),
            (L{"entry:decorator-activation index 10-11 exact", "call:exact helper 11-11 exact"}));
  // "<module>": only facts that name "<module>" as their container join it (the opaque
  // decorator names no function; express() is called from `app`, console.log from `handle`).
  EXPECT_EQ(nodes_of(flow("pkg/server.py:9")),
            (L{"call:partial app::route 9-9 partial", "entry:registration-site <module> 9-9 exact"}));
  EXPECT_EQ(nodes_of(flow("web/app.ts:5")),
            (L{"call:exact handle 3-3 exact", "call:partial app::get 3-3 partial",
               "call:exact handle 5-5 exact", "call:partial window::addEventListener 5-5 partial",
               "entry:registration-site <module> 5-5 exact"}));

  // The whole JSON of one flow: every member, null and empty ones included.
  EXPECT_EQ(base::json::codec::to_json(flow("pkg/server.py:10")), R"({
  "id": "pkg/server.py:10:index",
  "label": "decorator-activation: index",
  "provenance": "computed",
  "confidence": "exact",
  "trigger": null,
  "steps": [],
  "state_reads": [],
  "state_writes": [],
  "external_effects": [],
  "result": null,
  "failure": null,
  "invariants": [],
  "nodes": [
    {
      "target_kind": "entry:decorator-activation",
      "target_id": "index",
      "source": {
        "file": "pkg/server.py",
        "start_line": 10,
        "end_line": 11,
        "source_hash": ")" + fx.hashes["pkg/server.py"] + R"("
      },
      "provenance": "computed",
      "confidence": "exact"
    },
    {
      "target_kind": "call:exact",
      "target_id": "helper",
      "source": {
        "file": "pkg/server.py",
        "start_line": 11,
        "end_line": 11,
        "source_hash": ")" + fx.hashes["pkg/server.py"] + R"("
      },
      "provenance": "computed",
      "confidence": "exact"
    }
  ]
})");
}

TEST(ArchitectureFlows, OnlyFilesTheIndexStillDescribes) {
  Fixture fx;
  // No edges are passed, so transitions play no part. Taking the first node works because each
  // flow has at least the entry node of its site.
  auto flow_files = [&](const std::vector<idx::FileEntry>& files) {
    std::set<std::string> out;
    for (const auto& f : ch::architecture_flows(fx.repo.root, files, fx.hashes, {}, fx.membership)) {
      out.insert(f.nodes.front().source->file);
    }
    return out;
  };
  // This is the starting point: each of the four files gives flows, so a file missing from the
  // later results is missing because of the change made to it.
  EXPECT_EQ(flow_files(fx.files), (std::set<std::string>{"cmd/srv/main.go", "pkg/server.py", "src/app/run.rs",
                                                          "web/app.ts"}));
  // Edited after indexing, deleted, unrecorded, not production: no flows.
  fx.repo.write("src/app/run.rs", kRust + "\n");
  fs::remove(fx.repo.root / "cmd/srv/main.go");
  // The file stays on disk unchanged; what is gone is the hash to compare it with, and that is
  // enough to leave it out.
  fx.hashes.erase("web/app.ts");
  std::vector<idx::FileEntry> files = fx.files;
  files.push_back(file_entry("pkg/server.py", FileContextKind::Test));  // a second entry of another kind
  // The Python file stays because its production entry is still in the list beside the one marked
  // as test.
  EXPECT_EQ(flow_files(files), (std::set<std::string>{"pkg/server.py"}));
  // With the test entry alone the same file gives nothing.
  EXPECT_EQ(flow_files({file_entry("pkg/server.py", FileContextKind::Test)}), (std::set<std::string>{}));

  // Not UTF-8 (its recorded hash matches), a link to a device, and a path that leaves
  // the root (its parent holds a matching file): none.
  TempRepo outer;
  const fs::path root = outer.root / "r";
  // The byte 0xff cannot occur in UTF-8. The hash below is taken from these very bytes, so it
  // matches, and the encoding is what rules the file out.
  const std::string bad = kPython + "# \xff\n";
  // The counterpart to the bad file: the same source with a harmless extra line, to show that this
  // root and these arguments do give flows.
  const std::string good = kPython + "# ok\n";
  outer.write("r/bad.py", bad);
  outer.write("r/good.py", good);
  // The root is the folder r, one level down. The path "../outside.py" thus points to a real file
  // with a matching hash, and leaving the root is what excludes it.
  outer.write("outside.py", kPython);
  fs::create_directories(root / "dev");
  // Reading /dev/zero never reaches an end, so the link must be turned away before its content is
  // read as a normal file would be.
  fs::create_symlink("/dev/zero", root / "dev/zero.py");
  const ch::FileHashes hashes = {{"bad.py", base::sha256::hex_digest(bad)},
                                 {"../outside.py", base::sha256::hex_digest(kPython)},
                                 {"dev/zero.py", "unreadable"}};
  EXPECT_TRUE(ch::architecture_flows(root, {file_entry("bad.py"), file_entry("../outside.py"), file_entry("dev/zero.py")}, hashes, {},
                                     {})
                  .empty());
  EXPECT_EQ(ch::architecture_flows(root, {file_entry("good.py")}, {{"good.py", base::sha256::hex_digest(good)}}, {}, {})
                .size(),
            3u);
  EXPECT_TRUE(ch::architecture_flows(root, {}, hashes, {}, {}).empty());
}

TEST(ArchitectureFlows, TheBytesHashedAreTheBytesParsed) {
  const std::string recorded = base::sha256::hex_digest(kPython);
  // The function works on bytes already in memory. Hashing and parsing therefore see the same
  // content even if the file on disk changes in between.
  const auto facts = ch::unchanged_facts("pkg/server.py", kPython, recorded);
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(*facts, tarnwick::facts::Facts::extract("pkg/server.py", kPython));
  // Changed bytes are not parsed, whatever the file holds now.
  EXPECT_FALSE(ch::unchanged_facts("pkg/server.py", kPython + "#\n", recorded).has_value());
  // Bytes with a zero byte in their first 512 fingerprint as "binary".
  const std::string zero("a\0b", 3);
  // The length 3 given to the constructor keeps the zero byte in the string; without it the text
  // would end after "a". The plain digest is refused here because the fingerprint of such bytes is
  // the word "binary".
  EXPECT_FALSE(ch::unchanged_facts("a.py", zero, base::sha256::hex_digest(zero)).has_value());
  EXPECT_TRUE(ch::unchanged_facts("a.py", zero, "binary").has_value());
}

TEST(ArchitectureFlows, AnchorsNodesAndConfidence) {
  EXPECT_EQ(ch::flow_anchor("a.rs", "h", 3, 4), (morvex::types::ArchitectureSourceAnchor{"a.rs", 3, 4, "h"}));
  // 4294967296 is one more than a 32-bit line number can hold. It is held at the maximum,
  // 4294967295, where a plain conversion would wrap it to 0.
  EXPECT_EQ(ch::flow_anchor("a.rs", "h", 4294967296ull, ~0ull),
            (morvex::types::ArchitectureSourceAnchor{"a.rs", 4294967295u, 4294967295u, "h"}));
  // A node may have no source at all, and its provenance is filled in by the function.
  EXPECT_EQ(ch::flow_node("k", "i", std::nullopt, "exact"),
            (morvex::types::ArchitectureFlowNode{"k", "i", std::nullopt, "computed", "exact"}));

  // A flow of a site whose kind is not callback-surface and without other nodes is exact;
  // one transition makes it partial.
  tarnwick::facts::Facts facts;
  // The site has no symbol, so its flow takes the name "<module>", as the id below shows.
  facts.activation.sites.push_back({"lifecycle-hook", std::nullopt, 7, 9});
  const auto exact = ch::file_flows("m.py", "h", facts, {});
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_EQ(exact[0].id, "m.py:7:<module>");
  EXPECT_EQ(exact[0].confidence, "exact");
  const auto partial = ch::file_flows("m.py", "h", facts, {"a->b"});
  EXPECT_EQ(partial[0].confidence, "partial");
  // The transition takes its lines from the site, 7 to 9, since an edge between files has no line
  // of its own.
  EXPECT_EQ(nodes_of(partial[0]), (L{"entry:lifecycle-hook <module> 7-9 exact", "subsystem-transition a->b 7-9 partial"}));
  // Two sites with the same file, line and name give two flows with one id.
  facts.activation.sites.push_back({"lifecycle-hook", std::nullopt, 7, 8});
  const auto twice = ch::file_flows("m.py", "h", facts, {});
  ASSERT_EQ(twice.size(), 2u);
  // The id holds the start line and not the end line, so 7 to 9 and 7 to 8 collide. Both flows are
  // kept, and code that looks flows up by id must allow for that.
  EXPECT_EQ(twice[0].id, twice[1].id);
}

namespace {

// Steps 3 to 10 as written, site by site, for the comparison below.
std::vector<morvex::types::ArchitectureFlow> plain_file_flows(const std::string& path, const std::string& hash,
                                                              const tarnwick::facts::Facts& facts,
                                                              const std::vector<std::string>& transitions) {
  using morvex::types::ArchitectureFlowNode;
  std::vector<morvex::types::ArchitectureFlow> out;
  auto anchor = [&](std::uint64_t a, std::uint64_t b) { return ch::flow_anchor(path, hash, a, b); };
  for (const auto& site : facts.activation.sites) {
    const std::string name = site.symbol.value_or("<module>");
    // The entry node comes from the site itself, so a flow is never empty. A callback-surface site
    // counts as partial from the start, which makes its whole flow partial.
    std::vector<ArchitectureFlowNode> nodes{ch::flow_node("entry:" + site.kind, name, anchor(site.start_line, site.end_line),
                                                          site.kind == "callback-surface" ? "partial" : "exact")};
    for (const auto& c : facts.calls.calls) {
      // The match is by name alone. Two functions with the same name in one file therefore share
      // their calls, as the Go source above shows with its second run.
      if (c.kind != tarnwick::calls::model::CallSiteKind::Call || c.caller != name) continue;
      bool in_test = false;
      for (const auto& [a, b] : facts.rust_test_spans) in_test = in_test || (a <= c.span.start_line && c.span.end_line <= b);
      if (in_test) continue;
      std::string text = c.callee;
      // With a qualified target, the part up to the last "::" is kept and the callee as written is
      // added: target "a::b::c" with callee "d" gives "a::b::d". A target without "::" falls
      // through to the receiver, and without a receiver the bare callee is used.
      if (c.target && c.target->rfind("::") != std::string::npos) {
        text = c.target->substr(0, c.target->rfind("::")) + "::" + c.callee;
      } else if (c.receiver) {
        text = *c.receiver + "::" + c.callee;
      }
      // The confidence goes into the node's kind as well as its confidence field, so resolved and
      // unresolved calls sort apart and are never merged with each other.
      const std::string conf = c.unresolved ? "partial" : "exact";
      nodes.push_back(ch::flow_node("call:" + conf, text, anchor(c.span.start_line, c.span.end_line), conf));
    }
    for (const auto& o : facts.calls.opaque_sites) {
      // A site that names no function is skipped, even for a flow called "<module>"; an unnamed
      // container is not taken to mean the module.
      if (o.function && *o.function == name) {
        nodes.push_back(ch::flow_node("opaque:" + o.kind, o.kind, anchor(o.span.start_line, o.span.end_line), "partial"));
      }
    }
    for (const auto& a : facts.field_accesses.accesses) {
      if (a.in_test_file) continue;
      bool found = false;
      for (const auto& f : facts.functions) {
        found = found || (tarnwick::functions::model::qualified_name(f) == name && f.start_line <= a.span.start_line &&
                          a.span.start_line <= f.end_line);
      }
      if (!found) continue;
      const char* kind = a.access == tarnwick::fields::model::FieldAccessKind::Read    ? "state-read"
                         : a.access == tarnwick::fields::model::FieldAccessKind::Write ? "state-write"
                                                                                       : "state-destructure";
      nodes.push_back(ch::flow_node(kind, a.receiver ? *a.receiver + "." + a.field_name : a.field_name,
                                    anchor(a.span.start_line, a.span.end_line), "exact"));
    }
    // The table is indexed by the number of the effect kind, so its order has to follow that
    // enumeration, and a new kind needs its entry here.
    static const char* const kEffects[] = {"persistence", "filesystem", "database", "network", "process", "other"};
    for (const auto& e : facts.effect_calls) {
      if (e.in_test || e.caller != name) continue;
      nodes.push_back(ch::flow_node(std::string("effect:") + kEffects[static_cast<int>(e.kind)],
                                    e.receiver.empty() ? e.callee : e.receiver + "::" + e.callee,
                                    anchor(e.span.start_line, e.span.end_line), "exact"));
    }
    // Transitions belong to the file and not to a function, so each site of the file gets the full
    // list.
    for (const auto& t : transitions) {
      nodes.push_back(ch::flow_node("subsystem-transition", t, anchor(site.start_line, site.end_line), "partial"));
    }
    auto key = [](const ArchitectureFlowNode& n) {
      return std::make_tuple(n.source ? n.source->start_line : 0u, n.source ? n.source->end_line : 0u, n.target_kind,
                             n.target_id);
    };
    // The sort is stable, so among nodes with equal keys the one gathered first stays in front and
    // is the one kept below.
    std::stable_sort(nodes.begin(), nodes.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    std::vector<ArchitectureFlowNode> kept;
    for (auto& n : nodes) {
      if (!kept.empty() && kept.back().target_kind == n.target_kind && kept.back().target_id == n.target_id &&
          kept.back().source == n.source) {
        continue;
      }
      kept.push_back(std::move(n));
    }
    morvex::types::ArchitectureFlow flow;
    flow.id = path + ":" + std::to_string(site.start_line) + ":" + name;
    flow.label = site.kind + ": " + name;
    flow.provenance = "computed";
    // One partial node makes the flow partial. This has to be worked out before the nodes are
    // moved into the flow below.
    flow.confidence = std::any_of(kept.begin(), kept.end(), [](const auto& n) { return n.confidence == "partial"; })
                          ? "partial"
                          : "exact";
    flow.nodes = std::move(kept);
    out.push_back(std::move(flow));
  }
  return out;
}

}  // namespace

TEST(ArchitectureFlows, SameAsThePlainStepsOnRealSources) {
  // The root for the larger sources comes from the environment, with the current directory as the
  // fallback.
  const fs::path source = std::getenv("OLVET_SOURCE_DIR") != nullptr ? std::getenv("OLVET_SOURCE_DIR") : ".";
  std::vector<std::pair<std::string, std::string>> texts = {
      {"src/app/run.rs", kRust}, {"cmd/srv/main.go", kGo}, {"pkg/server.py", kPython}, {"web/app.ts", kTypeScript}};
  for (const char* rel : {"tarnwick/src/activation.cpp", "morvex/src/index/freshness.cpp", "base/src/process.cpp",
                          "node_modules/tree-sitter-cli/cli.js", "node_modules/tree-sitter/index.js"}) {
    auto text = base::atomic_file::read_regular_file(source / rel);
    // A file that cannot be read is passed over, so the set of compared texts depends on the
    // machine.
    if (text.ok()) texts.emplace_back(rel, *text);
  }
  for (const char* py : {"/usr/lib/python3.11/threading.py", "/usr/lib/python3.11/asyncio/base_events.py"}) {
    auto text = base::atomic_file::read_regular_file(py);
    if (text.ok()) texts.emplace_back(std::string("py/") + fs::path(py).filename().string(), *text);
  }
  std::size_t sites = 0;
  for (const auto& [path, text] : texts) {
    const auto facts = tarnwick::facts::Facts::extract(path, text);
    sites += facts.activation.sites.size();
    const std::vector<std::string> transitions = {"a->b", "a->c"};
    // Any text will do as the hash here, because this function gets facts already extracted and
    // just copies the hash into the anchors.
    EXPECT_EQ(ch::file_flows(path, "h", facts, transitions), plain_file_flows(path, "h", facts, transitions)) << path;
  }
  // Guards against comparing next to nothing. The four sources above have seven sites between
  // them, so the count is reached only if some of the larger files were read.
  EXPECT_GT(sites, 20u);
}
