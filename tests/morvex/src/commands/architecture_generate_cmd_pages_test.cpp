#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/src/json/codec.hpp"
#include "morvex/src/commands/architecture_generate_cmd.hpp"
#include "source_dir.hpp"

namespace ag = morvex::commands::architecture_generate_cmd;
namespace types = morvex::types;
namespace fs = std::filesystem;
using morvex::index::SymbolKind;

namespace {

const ag::RenderProfile kAi{ag::RenderProfile::Ai};
const ag::RenderProfile kHuman{ag::RenderProfile::Human};
const ag::RenderProfile kReference{ag::RenderProfile::Reference};

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

std::size_t count(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

types::ArchitectureFact fact(std::string text, std::string file, std::uint32_t start, std::uint32_t end) {
  return {{std::move(text), "authored"}, {std::move(file), start, end, std::nullopt}};
}

types::ArchitectureSymbol symbol(std::string name, std::string file, std::uint32_t start, std::uint32_t end,
                                 bool documented = false) {
  types::ArchitectureSymbol s;
  s.name = std::move(name);
  s.kind = SymbolKind::Function;
  s.source = {std::move(file), start, end, std::nullopt};
  if (documented) s.documentation = types::ArchitectureDocumentation{"Doc.\n", "Doc.", "authored"};
  return s;
}

types::ArchitectureFlowNode node(std::string kind, std::string id, std::optional<types::ArchitectureSourceAnchor> at) {
  return {std::move(kind), std::move(id), std::move(at), "computed", "high"};
}

types::ArchitectureDependencyEvidence evidence(int i) {
  types::ArchitectureDependencyEvidence e;
  e.from_file = "a/" + std::to_string(i) + ".rs";
  e.to_file = "b/" + std::to_string(i) + ".rs";
  e.kind = "Import";
  e.provenance = "computed";
  e.classification = "reference";
  return e;
}

types::ArchitectureSubsystem subsystem(std::string name, std::string purpose = "Does things.") {
  types::ArchitectureSubsystem s;
  s.name = std::move(name);
  s.purpose = {std::move(purpose), "authored"};
  return s;
}

types::ArchitectureData model() {
  types::ArchitectureData m;
  m.schema = "morvex-architecture/1";
  m.project.source_commit = "abc123";
  m.project.purpose = {"A project.", "authored"};
  return m;
}

const std::string& page(const std::vector<ag::Page>& pages, std::string_view name) {
  for (const ag::Page& p : pages) {
    if (p.name == name) return p.text;
  }
  static const std::string none;
  ADD_FAILURE() << "no page " << name;
  return none;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(BundleParsers, ProfileAndFormat) {
  struct Case {
    std::string text;
    std::string profile;  // name, or the error
    std::string format;
  };
  const Case cases[] = {
      {"ai", "ai", "unsupported architecture format 'ai' \u2014 expected markdown, json, or both"},
      {"  Reference ", "reference", "unsupported architecture format 'reference' \u2014 expected markdown, json, or both"},
      {"HUMAN", "human", "unsupported architecture format 'human' \u2014 expected markdown, json, or both"},
      {"", "unsupported architecture profile '' \u2014 expected ai, human, or reference",
       "unsupported architecture format '' \u2014 expected markdown, json, or both"},
      {"XML", "unsupported architecture profile 'xml' \u2014 expected ai, human, or reference",
       "unsupported architecture format 'xml' \u2014 expected markdown, json, or both"},
      {" Both\t", "unsupported architecture profile 'both' \u2014 expected ai, human, or reference", "both"},
      {"json", "unsupported architecture profile 'json' \u2014 expected ai, human, or reference", "json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto p = ag::RenderProfile::parse(c.text);
    EXPECT_EQ(p ? std::string(p->name()) : p.message(), c.profile);
    const auto f = ag::BundleFormat::parse(c.text);
    EXPECT_EQ(f ? std::string(f->name()) : f.message(), c.format);
  }
}

TEST(SafePageName, MapsEachCodePoint) {
  const std::pair<std::string, std::string> cases[] = {
      {"Code queries", "Code-queries"},
      {"Code queries (core)", "Code-queries--core-"},
      {"a.b", "a-b"},
      {"a-b", "a-b"},
      {"api/v1", "api-v1"},
      {"caf\u00e9", "caf-"},
      {"\u65e5\u672c", "--"},
      {"snake_Case9", "snake_Case9"},
      {"", "subsystem"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(ag::safe_page_name(name), stem) << name;
}

TEST(BundlePages, OrderHeadersAndDeterminism) {
  types::ArchitectureData m = model();
  m.subsystems = {subsystem("zeta"), subsystem("Alpha one")};
  const auto pages = ag::ordered_markdown_pages(m, kAi);
  std::vector<std::string> names;
  for (const auto& p : pages) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"README.md", "SYSTEM.md", "DEPENDENCIES.md", "FLOWS.md", "HEALTH.md",
                                             "zeta.md", "Alpha-one.md"}));
  for (const auto& p : pages) {
    EXPECT_TRUE(p.text.starts_with("<!-- Generated by morvex architecture generate; do not edit. -->\n<!-- Schema: "
                                   "morvex-architecture-docs/1; source commit: abc123 -->\n\n# "))
        << p.name;
  }
  EXPECT_EQ(pages, ag::ordered_markdown_pages(m, kAi));
  m.project.source_commit.clear();
  for (const auto& p : ag::ordered_markdown_pages(m, kReference)) {
    EXPECT_TRUE(has(p.text, "source commit: (no git history at index generation) -->\n")) << p.name;
  }
}

TEST(BundlePages, FactLines) {
  std::string out;
  ag::render_fact_section(out, "Entry points", {}, "entry-point");
  EXPECT_EQ(out, "\n## Entry points\n\n_No authored entry-point facts are recorded._\n");
  out.clear();
  ag::render_facts_or_missing(out, {fact("Runs.", "src/a.rs", 3, 9)}, "x");
  EXPECT_EQ(out, "- Runs. [authored] \u2014 `src/a.rs`:3-9\n");
}

TEST(FlowMentionsSymbol, NodesAndFacts) {
  const types::ArchitectureSymbol sym = symbol("save", "core/store.rs", 10, 20);
  struct Case {
    std::string what;
    types::ArchitectureFlow flow;
    bool touches;
  };
  auto with_nodes = [](std::vector<types::ArchitectureFlowNode> nodes) {
    types::ArchitectureFlow f;
    f.nodes = std::move(nodes);
    return f;
  };
  const types::ArchitectureSourceAnchor inside{"core/store.rs", 15, 30, std::nullopt};
  types::ArchitectureFlow triggered;
  triggered.trigger = types::ArchitectureClaim{"save", "authored"};
  types::ArchitectureFlow by_fact;
  by_fact.state_writes = {fact("Writes.", "core/store.rs", 20, 25)};
  types::ArchitectureFlow by_step;
  by_step.steps = {{"core", fact("Step.", "core/store.rs", 1, 9)}};
  types::ArchitectureFlow by_result;
  by_result.result = fact("Done.", "core/store.rs", 5, 10);
  const Case cases[] = {
      {"module path", with_nodes({node("call", "crate::core::save", inside)}), true},
      {"bare colons", with_nodes({node("call", "::save", inside)}), true},
      {"underscore suffix", with_nodes({node("call", "auto_save", inside)}), false},
      {"no anchor", with_nodes({node("call", "save", std::nullopt)}), true},
      {"other file", with_nodes({node("call", "save", types::ArchitectureSourceAnchor{"x.rs", 10, 20, {}})}), false},
      {"no overlap", with_nodes({node("call", "save", types::ArchitectureSourceAnchor{"core/store.rs", 21, 30, {}})}),
       false},
      {"trigger only", triggered, false},
      {"state write", by_fact, true},
      {"step before", by_step, false},
      {"result at edge", by_result, true},
  };
  for (const Case& c : cases) EXPECT_EQ(ag::flow_mentions_symbol(c.flow, sym), c.touches) << c.what;
}

TEST(ReadmePage, SummariesAndProfiles) {
  types::ArchitectureData m = model();
  m.subsystems = {subsystem("a", "First sentence. Second one."), subsystem("b", "One sentence."),
                  subsystem("c", "Version 1.2 inside"), subsystem("d", "Two.. stops. Then."),
                  subsystem("e", "Ends in dots...")};
  const std::string ai = page(ag::ordered_markdown_pages(m, kAi), "README.md");
  EXPECT_TRUE(has(ai, "\n# Architecture (ai)\n\n_Project purpose [authored]:_ A project.\n\n## Bundle metadata\n\n"));
  EXPECT_TRUE(has(ai, "- Languages: \n"));
  EXPECT_TRUE(has(ai, "- [a](a.md) \u2014 First sentence\n- [b](b.md) \u2014 One sentence\n- [c](c.md) \u2014 Version "
                      "1.2 inside\n- [d](d.md) \u2014 Two.\n- [e](e.md) \u2014 Ends in dots\n"));
  EXPECT_FALSE(has(ai, "Provenance legend"));
  EXPECT_TRUE(ai.ends_with("Ends in dots\n"));
  const std::string human = page(ag::ordered_markdown_pages(m, kHuman), "README.md");
  EXPECT_TRUE(has(human, "## Provenance legend\n\n- `[authored]` \u2014 transported"));
  const std::string ref = page(ag::ordered_markdown_pages(m, kReference), "README.md");
  EXPECT_TRUE(ref.ends_with("Ends in dots\n\nThis reference profile preserves the complete public symbol inventory, "
                            "full\ndocumentation bodies, all dependency evidence, and typed exclusions.\n"));
  m.project.languages = {"rust", "go"};
  m.subsystems.clear();
  const std::string bare = page(ag::ordered_markdown_pages(m, kAi), "README.md");
  EXPECT_TRUE(has(bare, "- Languages: rust, go\n"));
  EXPECT_TRUE(bare.ends_with("- [Health, risks, and gaps](HEALTH.md)\n"));
}

TEST(SystemPage, DiagramAndSeams) {
  types::ArchitectureData m = model();
  const std::string empty = page(ag::ordered_markdown_pages(m, kHuman), "SYSTEM.md");
  EXPECT_TRUE(has(empty, "```mermaid\ngraph LR\n```\n\n_No cross-subsystem dependency edges are recorded._\n"));
  EXPECT_TRUE(has(empty, "\n## Seams\n\n_No cross-subsystem dependency seams are recorded._\n"));
  EXPECT_TRUE(has(empty, "_No authored architectural style is recorded._\n"));

  m.subsystems = {subsystem("x"), subsystem("dup"), subsystem("q\"uote"), subsystem("y"), subsystem("dup")};
  m.subsystems[1].dependencies = {{"x", "Import", 2, "computed", {}}, {"missing", "Import", 1, "computed", {}}};
  m.intent.style = fact("Layers.", "src/a.rs", 1, 2);
  const std::string human = page(ag::ordered_markdown_pages(m, kHuman), "SYSTEM.md");
  EXPECT_TRUE(has(human, "  s0[\"x\"]\n  s4[\"dup\"]\n  s2[\"q\"uote\"]\n  s3[\"y\"]\n  s4[\"dup\"]\n  s4 --> s0\n```\n"));
  EXPECT_FALSE(has(human, "No cross-subsystem dependency edges"));
  EXPECT_TRUE(has(human, "- **dup \u2192 x** \u2014 2 edge(s), kind Import, [computed]\n- **dup \u2192 missing** \u2014 1 "
                         "edge(s), kind Import, [computed]\n"));
  EXPECT_TRUE(has(human, "## Architectural style\n\n- Layers. [authored] \u2014 `src/a.rs`:1-2\n"));
  const std::string ai = page(ag::ordered_markdown_pages(m, kAi), "SYSTEM.md");
  EXPECT_FALSE(has(ai, "mermaid"));
  EXPECT_EQ(ai, page(ag::ordered_markdown_pages(m, kReference), "SYSTEM.md"));
}

TEST(DependenciesPage, LimitsAndPolicy) {
  types::ArchitectureData m = model();
  m.subsystems = {subsystem("core")};
  for (int n : {3, 7}) {
    types::ArchitectureDependency d{"api", "Import", static_cast<std::uint64_t>(n), "computed", {}};
    for (int i = 0; i < n; ++i) d.evidence.push_back(evidence(i));
    m.subsystems[0].dependencies.push_back(d);
  }
  // Eight interface symbols; "zz" sorts last but a flow touches it.
  m.subsystems[0].interface_symbols = {"h", "g", "f", "e", "d", "c", "b", "zz"};
  m.subsystems[0].files = {types::ArchitectureFile{}};
  m.subsystems[0].files[0].path = "core/a.rs";
  m.subsystems[0].files[0].symbols = {symbol("zz", "core/a.rs", 1, 5)};
  types::ArchitectureFlow flow;
  flow.nodes = {node("call", "zz", std::nullopt)};
  m.flows = {flow};
  m.dependency_analysis.high_fan_in_threshold = 4;
  m.dependency_analysis.declared_dependency_rules = {"plain", "a->b->c"};
  m.dependency_analysis.boundary_violations = {{"core", "api", evidence(0), "computed"}};

  const std::string ai = page(ag::ordered_markdown_pages(m, kAi), "DEPENDENCIES.md");
  EXPECT_EQ(count(ai, "additional supporting edge(s)"), 1u);
  EXPECT_TRUE(has(ai, "  - _4 additional supporting edge(s) retained in architecture.json_\n"));
  EXPECT_TRUE(has(ai, "- **core**: `zz` [authored]\n- **core**: `b` [authored]\n- **core**: `c` [authored]\n- "
                      "**core**: `d` [authored]\n- **core**: `e` [authored]\n- _3 additional **core** interface "
                      "symbol(s) retained in the reference profile and architecture.json_\n"));
  EXPECT_TRUE(has(ai, "_No subsystem has 4 or more distinct dependent subsystems._\n"));
  EXPECT_TRUE(has(ai, "Allowed directions:\n- **plain** [authored]\n- **a \u2192 b \u2192 c** [authored]\n"));
  EXPECT_TRUE(has(ai, "- **core \u2192 api** is not an authored allowed direction; observed via `a/0.rs` \u2192 "
                      "`b/0.rs` [computed]\n"));
  EXPECT_EQ(ai, page(ag::ordered_markdown_pages(m, kHuman), "DEPENDENCIES.md"));

  const std::string ref = page(ag::ordered_markdown_pages(m, kReference), "DEPENDENCIES.md");
  EXPECT_FALSE(has(ref, "additional"));
  EXPECT_EQ(count(ref, "  - `a/6.rs` \u2192 `b/6.rs` (Import) [computed]\n"), 1u);
  EXPECT_TRUE(has(ref, "- **core**: `h` [authored]\n- **core**: `g` [authored]\n"));
  EXPECT_EQ(count(ref, "- **core**: `"), 8u);

  m.dependency_analysis.declared_dependency_rules.clear();
  const std::string no_rules = page(ag::ordered_markdown_pages(m, kAi), "DEPENDENCIES.md");
  EXPECT_TRUE(has(no_rules, "_No boundary-policy verdicts are available without authored allowed directions._\n"));
  EXPECT_FALSE(has(no_rules, "is not an authored allowed direction"));
}

TEST(DependenciesPage, CyclesAndEvidenceLists) {
  types::ArchitectureData m = model();
  types::ArchitectureDependencyCycle cycle{{"a", "b", "c"}, {}, "computed"};
  for (int i = 0; i < 5; ++i) cycle.evidence.push_back(evidence(i));
  m.dependency_analysis.cycles = {cycle};
  for (int i = 0; i < 8; ++i) m.dependency_analysis.excluded_reference_references.push_back(evidence(i));
  const std::string ai = page(ag::ordered_markdown_pages(m, kAi), "DEPENDENCIES.md");
  EXPECT_TRUE(has(ai, "- **a \u2194 b \u2194 c** [computed]\n"));
  EXPECT_TRUE(has(ai, "  - _2 additional cycle edge(s) retained in architecture.json_\n"));
  EXPECT_TRUE(has(ai, "- `a/0.rs` \u2192 `b/0.rs` (Import, reference) [computed]\n"));
  EXPECT_TRUE(has(ai, "- _5 additional reference-only edge(s) retained in architecture.json_\n"));
  EXPECT_TRUE(has(ai, "_No same-package references are recorded._\n"));
  EXPECT_TRUE(has(ai, "_No cross-subsystem implementation-import directions are recorded._\n"));
  EXPECT_TRUE(has(ai, "_No cross-subsystem interface symbols are declared._\n"));
}

TEST(FlowsPage, CuratedAndStructural) {
  types::ArchitectureData m = model();
  const std::string none = page(ag::ordered_markdown_pages(m, kAi), "FLOWS.md");
  EXPECT_TRUE(none.ends_with("\n# Architecture flows\n\n_No curated representative flows are recorded. Raw flow "
                             "evidence remains available in the reference profile when extracted._\n"));

  types::ArchitectureFlow bare;
  bare.label = "Bare";
  bare.provenance = "authored";
  bare.confidence = "high";
  types::ArchitectureFlow rich = bare;
  rich.label = "Rich";
  rich.trigger = types::ArchitectureClaim{"A request.", "authored"};
  rich.nodes = {node("entry:http", "main", std::nullopt), node("entry:cli", "second", std::nullopt),
                node("state-read", "db", types::ArchitectureSourceAnchor{"s.rs", 1, 2, {}}),
                node("state", "bare", std::nullopt), node("effect:net", "send", std::nullopt)};
  rich.state_writes = {fact("Writes.", "s.rs", 1, 2)};
  rich.result = fact("Done.", "s.rs", 3, 4);
  rich.invariants = {fact("Holds.", "s.rs", 5, 6)};
  m.flows = {bare, rich};
  const std::string ai = page(ag::ordered_markdown_pages(m, kAi), "FLOWS.md");
  EXPECT_TRUE(has(ai, "## Bare [authored; high]\n\n- Confidence: high [authored]\n\n### Ordered subsystem path\n\n_No "
                      "authored subsystem-level path is recorded._\n\n### State\n\n_No authored state facts are "
                      "recorded._\n\n### External effects\n\n_No authored external-effect facts are recorded._\n\n### "
                      "Result, failure, and invariants\n\n_No authored result fact is recorded._\n\n_No authored "
                      "failure fact is recorded._\n\n## Rich"));
  EXPECT_TRUE(has(ai, "- Trigger [authored]: A request.\n- Entry point: `main` \u2014 no source anchor\n- Confidence:"));
  EXPECT_FALSE(has(ai, "`second`"));
  EXPECT_TRUE(has(ai, "### State\n\n\n**Writes**\n\n- Writes."));
  EXPECT_TRUE(has(ai, "**Result**\n\n- Done. [authored] \u2014 `s.rs`:3-4\n\n_No authored failure fact is "
                      "recorded._\n\n**Invariants**\n\n- Holds."));
  EXPECT_EQ(ai, page(ag::ordered_markdown_pages(m, kHuman), "FLOWS.md"));

  // The reference profile shows structural flows only.
  EXPECT_EQ(page(ag::ordered_markdown_pages(m, kReference), "FLOWS.md"), none);
  m.reference_flows = {rich};
  const std::string ref = page(ag::ordered_markdown_pages(m, kReference), "FLOWS.md");
  EXPECT_TRUE(has(ref, "\n### State\n\n- `state-read`: `db` \u2014 s.rs:1-2 [computed; high]\n\n### External "
                       "effects\n\n- `effect:net`: `send` \u2014 no source anchor [computed; high]\n\n### Results, "
                       "failures, and invariants\n\n_No result, failure, or invariant facts are recorded for this "
                       "structural flow._\n\n"));
  EXPECT_EQ(count(ref, "`bare`"), 1u);  // only in the ordered path
}

TEST(HealthPage, SaturatedDifferences) {
  types::ArchitectureData m = model();
  m.coverage.documented_public_symbols = 9;
  m.coverage.public_symbols = 4;
  m.coverage.production_files = 5;
  m.coverage.authored_production_files = 2;
  m.subsystems = {subsystem("a"), subsystem("b"), subsystem("c")};
  m.subsystems[0].purpose.provenance = "proposed";
  m.subsystems[1].purpose.provenance = "Proposed";
  m.reference_flows = {types::ArchitectureFlow{}};
  const std::string ai = page(ag::ordered_markdown_pages(m, kAi), "HEALTH.md");
  EXPECT_TRUE(has(ai, "- Undocumented public symbols: 0\n- Production files without authored meaning: 3\n- Proposed "
                      "subsystem purposes: 1\n- Recorded architecture flows: 0\n"));
  EXPECT_EQ(ai, page(ag::ordered_markdown_pages(m, kHuman), "HEALTH.md"));
  const std::string ref = page(ag::ordered_markdown_pages(m, kReference), "HEALTH.md");
  EXPECT_TRUE(ref.ends_with("\n## Stale projection inputs\n\n_No indexed source file is stale relative to the "
                            "projection._\n"));
}

TEST(SubsystemPage, SeamsHotspotsAndAnchors) {
  types::ArchitectureData m = model();
  types::ArchitectureSubsystem s = subsystem("core");
  s.interface_symbols = {"iface", "unknown"};
  types::ArchitectureFile f;
  f.path = "core/a.rs";
  f.hotspot = true;
  f.description = {"The file.", "computed"};
  // 12 symbols: plain ones first, then a declared interface, then a documented one
  // that a flow touches.
  for (int i = 0; i < 10; ++i) f.symbols.push_back(symbol("p" + std::to_string(i), "core/a.rs", 100 + i, 100 + i));
  f.symbols.push_back(symbol("iface", "core/a.rs", 50, 60));
  f.symbols.push_back(symbol("flowed", "core/a.rs", 70, 80, true));
  f.symbols.back().documentation->full_text = "Line one.\r\nLine two.\n";
  s.files.push_back(f);
  for (int i = 0; i < 4; ++i) {
    types::ArchitectureFile hot;
    hot.path = "core/h" + std::to_string(i) + ".rs";
    hot.hotspot = true;
    s.files.push_back(hot);
  }
  types::ArchitectureFlow flow;
  flow.label = "Save";
  flow.provenance = "authored";
  flow.confidence = "high";
  flow.nodes = {node("call", "flowed", types::ArchitectureSourceAnchor{"core/a.rs", 75, 75, {}})};
  types::ArchitectureFlow elsewhere = flow;
  elsewhere.label = "Elsewhere";
  elsewhere.nodes = {node("call", "x", types::ArchitectureSourceAnchor{"web/x.py", 1, 1, {}})};
  types::ArchitectureFlow unanchored = flow;
  unanchored.label = "Unanchored";
  unanchored.nodes = {node("call", "flowed", std::nullopt)};
  m.flows = {flow, elsewhere, unanchored};
  m.subsystems = {s};

  const std::string ai = page(ag::ordered_markdown_pages(m, kAi), "core.md");
  EXPECT_TRUE(has(ai, "\n## Interface and seams\n\n- 2 declared interface symbol(s); prioritized source-anchored "
                      "entries appear under Architectural seams."));
  EXPECT_EQ(count(ai, "- Hotspot: `"), 3u);
  EXPECT_TRUE(has(ai, "- _2 additional hotspot file(s) retained in the reference profile and architecture.json_\n"));
  EXPECT_TRUE(has(ai, "\n## Representative flows\n\n- **Save** [authored; high]\n\n## Gaps\n\n- Public symbols without "
                      "documentation in this subsystem: 11\n"));
  EXPECT_TRUE(has(ai, "\n## Architectural seams\n\n- `flowed` (Function) \u2014 `core/a.rs:70-80` \u2014 [authored] "
                      "Doc.\n- `iface` (Function) `interface` \u2014 `core/a.rs:50-60`\n- `p0` (Function) \u2014 "
                      "`core/a.rs:100-100`\n"));
  EXPECT_TRUE(ai.ends_with("- _7 additional public symbol(s) retained in the reference profile and architecture.json_\n"));
  EXPECT_FALSE(has(ai, "Native docs"));
  const std::string human = page(ag::ordered_markdown_pages(m, kHuman), "core.md");
  EXPECT_TRUE(has(human, "Doc.\n  - Native docs: `morvex read core/a.rs symbol:flowed`\n"));

  const std::string ref = page(ag::ordered_markdown_pages(m, kReference), "core.md");
  EXPECT_TRUE(has(ref, "- Interface symbol: `iface`\n- Interface symbol: `unknown`\n"));
  EXPECT_EQ(count(ref, "- Hotspot: `"), 5u);
  EXPECT_FALSE(has(ref, "Architectural seams"));
  EXPECT_TRUE(has(ref, "\n## Source anchors\n\n### `core/a.rs` `HOTSPOT`\n\n[computed] The file.\n\n- `p0`"));
  EXPECT_TRUE(has(ref, "- `flowed` (Function) \u2014 `core/a.rs:70-80`\n\n  > [authored]\n  > Line one.\n  > Line "
                       "two.\n\n"));
  EXPECT_TRUE(has(ref, "### `core/h0.rs` `HOTSPOT`\n\n[] \n\n_No public symbol anchors recorded._\n"));

  // Without files or seams.
  m.subsystems = {subsystem("empty")};
  const std::string empty_ai = page(ag::ordered_markdown_pages(m, kAi), "empty.md");
  EXPECT_TRUE(has(empty_ai, "_No interface symbols or outgoing subsystem seams are recorded._\n"));
  EXPECT_TRUE(has(empty_ai, "_No hotspot files are recorded._\n"));
  EXPECT_TRUE(empty_ai.ends_with("_No public symbol seams are recorded for this subsystem._\n"));
  EXPECT_TRUE(page(ag::ordered_markdown_pages(m, kReference), "empty.md").ends_with("\n\n## Source anchors\n"));
}

// A builder's model in all three profiles, kept as golden files (MORVEX_WRITE_GOLDEN
// rewrites them).
TEST(BundlePages, GoldenProfiles) {
  const fs::path dir = test_support::source_dir() / "tests/morvex/src/commands/golden";
  auto data = base::json::codec::from_json<types::ArchitectureData>(read_text(dir / "architecture.json"));
  ASSERT_TRUE(data.ok()) << data.message();
  for (const ag::RenderProfile profile : {kAi, kHuman, kReference}) {
    std::string text;
    for (const ag::Page& p : ag::ordered_markdown_pages(*data, profile)) text += "=== " + p.name + " ===\n" + p.text;
    const fs::path golden = dir / ("bundle_" + std::string(profile.name()) + ".md");
    if (std::getenv("MORVEX_WRITE_GOLDEN") != nullptr) {
      std::ofstream(golden, std::ios::binary | std::ios::trunc) << text;
      continue;
    }
    EXPECT_EQ(text, read_text(golden)) << golden;
  }
}
