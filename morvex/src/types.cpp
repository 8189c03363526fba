/*
 * Holds the path lookups over a map's layers, the stored words of the tag enums, and the tables
 * that tell the JSON codec how each record is laid out. A table line ties a key to a member and
 * gives three settings: how a missing value is treated in the object form, how in the array form,
 * and when the key is written. E makes the value required and D lets it default; N writes the key
 * every time and W only when a value is present. The key strings are the stored format, so members
 * can be renamed freely but keys cannot.
 */
#include "morvex/src/types.hpp"

#include "morvex/src/index.hpp"

namespace morvex::types {

// These five overloads hand the lookup to base::enum_words, so a word changed there changes the
// result here without an edit to this code.
std::string_view stored_name(FileRole v) { return base::enum_words::word(v); }
std::string_view stored_name(TopologyTag v) { return base::enum_words::word(v); }
std::string_view stored_name(BehaviorTag v) { return base::enum_words::word(v); }
std::string_view stored_name(SurfaceTag v) { return base::enum_words::word(v); }
std::string_view stored_name(QualityTag v) { return base::enum_words::word(v); }

namespace {

// Tells directories from files by the trailing slash alone; the disk is not consulted. "src/" is a
// directory, "src" is a file, and an empty path counts as a file. The emptiness test has to come
// first because back() on an empty view is undefined.
bool names_a_directory(std::string_view path) { return !path.empty() && path.back() == '/'; }

}  // namespace

// Collects the file paths in layer order, then entry order, leaving out directory rows. A path
// listed in two layers appears twice. The result views the stored paths instead of copying them,
// so use it only while this object's layers are alive and unchanged.
std::vector<std::string_view> MorvexFile::semantic_paths() const {
  std::vector<std::string_view> out;
  for (const Layer& layer : layers) {
    for (const FileEntry& e : layer.entries) {
      if (!names_a_directory(e.path)) out.push_back(e.path);
    }
  }
  return out;
}

// Maps each file path to the number of its layer, sorted by path. When a path stands in several
// layers the last one wins: "a.cpp" in layers 1 and then 3 maps to 3, although semantic_paths()
// lists it twice. The keys are views with the same lifetime limit as there.
std::map<std::string_view, std::uint8_t> MorvexFile::semantic_path_to_layer() const {
  std::map<std::string_view, std::uint8_t> out;
  for (const Layer& layer : layers) {
    for (const FileEntry& e : layer.entries) {
      if (!names_a_directory(e.path)) out.insert_or_assign(e.path, layer.number);
    }
  }
  return out;
}

}  // namespace morvex::types

namespace base::json::codec {

using namespace morvex::types;

using namespace shorthand;

// ----- file analysis: every summary key written and required -------------------------

const StructDesc& RecordSpec<FunctionSummary>::desc() {
  using R = FunctionSummary;
  // The static reference is initialised once, on the first call, even when several threads arrive
  // together. The heap object is never freed, so the table can still be used while other statics
  // are being destroyed at exit. The tables below follow the same pattern. The key "public"
  // differs from its member name because public is a reserved word in C++.
  static const StructDesc& d = *new StructDesc("FunctionSummary", {
                                                   field<&R::total>("total", E, E, N),
                                                   field<&R::public_count>("public", E, E, N),
                                                   field<&R::max_cognitive_complexity>("max_cognitive_complexity", E, E, N),
                                                   field<&R::avg_cognitive_complexity>("avg_cognitive_complexity", E, E, N),
                                               });
  return d;
}

// The order of the lines counts as well as the keys. In the array form a value is known by its
// position, so [12, 5] means a total of 12 with 5 public. Swapping the two lines would read stored
// arrays the wrong way round, while objects would still read correctly.
const StructDesc& RecordSpec<TypeSummary>::desc() {
  using R = TypeSummary;
  static const StructDesc& d = *new StructDesc("TypeSummary", {
                                               field<&R::total>("total", E, E, N),
                                               field<&R::public_count>("public", E, E, N),
                                           });
  return d;
}

// The rate is stored beside the counts, and the table neither recomputes nor compares them.
// Whoever fills the record has to keep the four values consistent.
const StructDesc& RecordSpec<CallSummary>::desc() {
  using R = CallSummary;
  static const StructDesc& d = *new StructDesc("CallSummary", {
                                               field<&R::total_calls>("total_calls", E, E, N),
                                               field<&R::resolved_calls>("resolved_calls", E, E, N),
                                               field<&R::unresolved_calls>("unresolved_calls", E, E, N),
                                               field<&R::resolution_rate>("resolution_rate", E, E, N),
                                           });
  return d;
}

// Both keys are required, so half a summary does not read. To say that nothing was measured, leave
// out the whole control_flow value in FileAnalysis instead.
const StructDesc& RecordSpec<ControlFlowSummary>::desc() {
  using R = ControlFlowSummary;
  static const StructDesc& d = *new StructDesc("ControlFlowSummary", {
                                                      field<&R::max_nesting_depth>("max_nesting_depth", E, E, N),
                                                      field<&R::cognitive_complexity>("cognitive_complexity", E, E, N),
                                                  });
  return d;
}

// total_sites is taken as given and not checked against the three values after it. Adding another
// category here as E would stop data written without it from being read; D in both read columns,
// on a line at the end, would let it default.
const StructDesc& RecordSpec<ErrorSummary>::desc() {
  using R = ErrorSummary;
  static const StructDesc& d = *new StructDesc("ErrorSummary", {
                                                field<&R::total_sites>("total_sites", E, E, N),
                                                field<&R::panics>("panics", E, E, N),
                                                field<&R::swallowed>("swallowed", E, E, N),
                                                field<&R::propagated>("propagated", E, E, N),
                                            });
  return d;
}

// The has_ values are written even when the answer is no, and a missing one is an error rather
// than being taken as no.
const StructDesc& RecordSpec<ConcurrencySummary>::desc() {
  using R = ConcurrencySummary;
  static const StructDesc& d = *new StructDesc("ConcurrencySummary", {
                                                      field<&R::total_sites>("total_sites", E, E, N),
                                                      field<&R::has_async>("has_async", E, E, N),
                                                      field<&R::has_locks>("has_locks", E, E, N),
                                                      field<&R::has_spawn>("has_spawn", E, E, N),
                                                  });
  return d;
}

// A summary of two zeros is still a present summary. FileAnalysis keeps it apart from no docs
// summary at all, so filling in zeros and leaving the summary unset give different output.
const StructDesc& RecordSpec<DocSummary>::desc() {
  using R = DocSummary;
  static const StructDesc& d = *new StructDesc("DocSummary", {
                                              field<&R::documented_symbols>("documented_symbols", E, E, N),
                                              field<&R::undocumented_public>("undocumented_public", E, E, N),
                                          });
  return d;
}

// Zeros are spelled out: a file with nothing to report is stored as
// {"error_count":0,"missing_count":0}. An empty object would lack two required keys.
const StructDesc& RecordSpec<SyntaxSummary>::desc() {
  using R = SyntaxSummary;
  static const StructDesc& d = *new StructDesc("SyntaxSummary", {
                                                 field<&R::error_count>("error_count", E, E, N),
                                                 field<&R::missing_count>("missing_count", E, E, N),
                                             });
  return d;
}

// kinds has to be supplied even if it holds nothing, unlike the D fields of FileEntry, which fall
// back to a default when their key is missing.
const StructDesc& RecordSpec<ActivationSummary>::desc() {
  using R = ActivationSummary;
  static const StructDesc& d = *new StructDesc("ActivationSummary", {
                                                     field<&R::total_sites>("total_sites", E, E, N),
                                                     field<&R::kinds>("kinds", E, E, N),
                                                 });
  return d;
}

// A single count is still wrapped in a record, so three sites are {"total_sites":3} or [3], and
// not a bare 3.
const StructDesc& RecordSpec<GuardSummary>::desc() {
  using R = GuardSummary;
  static const StructDesc& d = *new StructDesc("GuardSummary", {field<&R::total_sites>("total_sites", E, E, N)});
  return d;
}

// Every summary optional: absent or null is none, in both forms; written only when present.
const StructDesc& RecordSpec<FileAnalysis>::desc() {
  using R = FileAnalysis;
  // As an object, an analysis with only docs set is written with that one key, and an analysis
  // with no summaries has no keys. Each summary is all or nothing: once it is present, its own
  // table demands every field.
  static const StructDesc& d = *new StructDesc("FileAnalysis", {
                                                field<&R::functions>("functions", D, D, W),
                                                field<&R::types>("types", D, D, W),
                                                field<&R::calls>("calls", D, D, W),
                                                field<&R::control_flow>("control_flow", D, D, W),
                                                field<&R::error_handling>("error_handling", D, D, W),
                                                field<&R::concurrency>("concurrency", D, D, W),
                                                field<&R::docs>("docs", D, D, W),
                                                field<&R::syntax>("syntax", D, D, W),
                                                field<&R::activation>("activation", D, D, W),
                                                field<&R::guards>("guards", D, D, W),
                                            });
  return d;
}

// ----- map document: written only ------------------------------------------------------

const StructDesc& RecordSpec<LegendEntry>::desc() {
  using R = LegendEntry;
  // From here to MorvexFile the last column is the one that shapes the document, as it decides
  // which keys appear. Changing E to D in these tables does not alter the output.
  static const StructDesc& d = *new StructDesc("LegendEntry", {
                                               field<&R::tag>("tag", E, E, N),
                                               field<&R::definition>("definition", E, E, N),
                                           });
  return d;
}

// The in-memory fields (stereotype, fingerprint, badges, risk, flags) have no key.
const StructDesc& RecordSpec<FileEntry>::desc() {
  using R = FileEntry;
  // The fields fall into three groups. path and description are required; exports and touch may
  // default but are written even when empty; those from role onward appear only when they hold
  // something. A consumer can rely on the first four keys and must allow for the absence of the
  // others. Adding a line for one of the in-memory fields would make it part of the output.
  static const StructDesc& d = *new StructDesc("FileEntry", {
                                             field<&R::path>("path", E, E, N),
                                             field<&R::description>("description", E, E, N),
                                             field<&R::exports>("exports", D, D, N),
                                             field<&R::touch>("touch", D, D, N),
                                             field<&R::role>("role", D, D, W),
                                             field<&R::topology>("topology", D, D, W),
                                             field<&R::behavior_tags>("behavior_tags", D, D, W),
                                             field<&R::surface_tags>("surface_tags", D, D, W),
                                             field<&R::quality_tags>("quality_tags", D, D, W),
                                             field<&R::subproject>("subproject", D, D, W),
                                             field<&R::analysis>("analysis", D, D, W),
                                             field<&R::evidence_lines>("evidence_lines", D, D, W),
                                             field<&R::semantic_summary>("semantic_summary", D, D, W),
                                         });
  return d;
}

// number is the value that semantic_path_to_layer() hands out. It is stored explicitly and need
// not match the layer's position in the list, so reordering layers does not renumber them. A layer
// without entries still writes the entries key.
const StructDesc& RecordSpec<Layer>::desc() {
  using R = Layer;
  static const StructDesc& d = *new StructDesc("Layer", {
                                         field<&R::number>("number", E, E, N),
                                         field<&R::name>("name", E, E, N),
                                         field<&R::entries>("entries", E, E, N),
                                     });
  return d;
}

// Root of the map document. Its layers hold the file entries, which in turn carry their analysis,
// so a change to one of those nested tables shows up in this output as well. All four keys are
// written, even for a project with an empty legend or no layers.
const StructDesc& RecordSpec<MorvexFile>::desc() {
  using R = MorvexFile;
  static const StructDesc& d = *new StructDesc("MorvexFile", {
                                              field<&R::project_name>("project_name", E, E, N),
                                              field<&R::purpose>("purpose", E, E, N),
                                              field<&R::legend>("legend", E, E, N),
                                              field<&R::layers>("layers", E, E, N),
                                          });
  return d;
}

// ----- dependency map ----------------------------------------------------------------

const StructDesc& RecordSpec<DepNode>::desc() {
  using R = DepNode;
  // layer is required, so a node without one cannot be expressed by leaving out the key.
  static const StructDesc& d = *new StructDesc("DepNode", {
                                           field<&R::path>("path", E, E, N),
                                           field<&R::layer>("layer", E, E, N),
                                       });
  return d;
}

// intra_package is the one optional field and stands last, so an edge can be read from from, to
// and kind alone, and an array may end after kind. W also leaves the key out of the output when
// there is no value, whereas ArchitectureDependencyEvidence requires and writes its field of the
// same name.
const StructDesc& RecordSpec<DepEdge>::desc() {
  using R = DepEdge;
  static const StructDesc& d = *new StructDesc("DepEdge", {
                                           field<&R::from>("from", E, E, N),
                                           field<&R::to>("to", E, E, N),
                                           field<&R::kind>("kind", E, E, N),
                                           field<&R::intra_package>("intra_package", D, D, W),
                                       });
  return d;
}

// Nothing in this table ties the edges to the nodes. An edge naming an unlisted path fits the
// format like any other, so code that joins the two has to handle a lookup that finds nothing.
const StructDesc& RecordSpec<DependencyMap>::desc() {
  using R = DependencyMap;
  static const StructDesc& d = *new StructDesc("DependencyMap", {
                                                 field<&R::nodes>("nodes", E, E, N),
                                                 field<&R::edges>("edges", E, E, N),
                                             });
  return d;
}

// ----- architecture data: every key written; optional values must stand in arrays ------

const StructDesc& RecordSpec<ArchitectureSourceAnchor>::desc() {
  using R = ArchitectureSourceAnchor;
  // source_hash has the mixed setting used for optional values in this section. An object with
  // just the first three keys is read and the hash defaults, but the array ["a.cpp", 10, 12] is
  // too short, because the fourth place must be filled. Writing does not skip it either, so an
  // anchor without a hash still shows the key.
  static const StructDesc& d = *new StructDesc("ArchitectureSourceAnchor", {
                                                            field<&R::file>("file", E, E, N),
                                                            field<&R::start_line>("start_line", E, E, N),
                                                            field<&R::end_line>("end_line", E, E, N),
                                                            field<&R::source_hash>("source_hash", D, E, N),
                                                        });
  return d;
}

// Text and provenance travel together; text alone does not satisfy the table in either form.
const StructDesc& RecordSpec<ArchitectureClaim>::desc() {
  using R = ArchitectureClaim;
  static const StructDesc& d = *new StructDesc("ArchitectureClaim", {
                                                     field<&R::text>("text", E, E, N),
                                                     field<&R::provenance>("provenance", E, E, N),
                                                 });
  return d;
}

// Both halves are required, so a claim for which no source can be given cannot be stored as a
// fact.
const StructDesc& RecordSpec<ArchitectureFact>::desc() {
  using R = ArchitectureFact;
  static const StructDesc& d = *new StructDesc("ArchitectureFact", {
                                                    field<&R::claim>("claim", E, E, N),
                                                    field<&R::source>("source", E, E, N),
                                                });
  return d;
}

// Every field may be missing in either form, so an empty object reads as an intent made of
// defaults. Writing still puts out all seven keys, which means that reading {} and writing it back
// gives a longer object. New fields belong at the end: one inserted in the middle would shift the
// later positions of stored arrays.
const StructDesc& RecordSpec<ArchitectureIntent>::desc() {
  using R = ArchitectureIntent;
  static const StructDesc& d = *new StructDesc("ArchitectureIntent", {
                                                      field<&R::style>("style", D, D, N),
                                                      field<&R::entry_points>("entry_points", D, D, N),
                                                      field<&R::persistence_boundaries>("persistence_boundaries", D, D, N),
                                                      field<&R::external_interfaces>("external_interfaces", D, D, N),
                                                      field<&R::invariants>("invariants", D, D, N),
                                                      field<&R::non_responsibilities>("non_responsibilities", D, D, N),
                                                      field<&R::gaps>("gaps", D, D, N),
                                                  });
  return d;
}

// The two hashes may be missing from an object but must hold their places in an array, because
// required values follow them and would otherwise move up. classification stands last and may be
// missing from both forms, so an array of seven values is complete; output adds it as the eighth.
const StructDesc& RecordSpec<ArchitectureDependencyEvidence>::desc() {
  using R = ArchitectureDependencyEvidence;
  static const StructDesc& d = *new StructDesc("ArchitectureDependencyEvidence",
                            {
                                field<&R::from_file>("from_file", E, E, N),
                                field<&R::from_source_hash>("from_source_hash", D, E, N),
                                field<&R::to_file>("to_file", E, E, N),
                                field<&R::to_source_hash>("to_source_hash", D, E, N),
                                field<&R::kind>("kind", E, E, N),
                                field<&R::provenance>("provenance", E, E, N),
                                field<&R::intra_package>("intra_package", E, E, N),
                                field<&R::classification>("classification", D, D, N),
                            });
  return d;
}

// edge_count and evidence are separate values, and neither is worked out from the other here. Code
// that adds or drops evidence has to decide for itself whether the count changes too.
const StructDesc& RecordSpec<ArchitectureDependency>::desc() {
  using R = ArchitectureDependency;
  static const StructDesc& d = *new StructDesc("ArchitectureDependency", {
                                                          field<&R::to_subsystem>("to_subsystem", E, E, N),
                                                          field<&R::kind>("kind", E, E, N),
                                                          field<&R::edge_count>("edge_count", E, E, N),
                                                          field<&R::provenance>("provenance", E, E, N),
                                                          field<&R::evidence>("evidence", E, E, N),
                                                      });
  return d;
}

// The limit that the counts are held against is not repeated in each record. It is stored once, as
// high_fan_in_threshold in ArchitectureDependencyAnalysis, so a record taken out of its list loses
// that context.
const StructDesc& RecordSpec<ArchitectureHighFanIn>::desc() {
  using R = ArchitectureHighFanIn;
  static const StructDesc& d = *new StructDesc("ArchitectureHighFanIn", {
                                                         field<&R::subsystem>("subsystem", E, E, N),
                                                         field<&R::dependent_subsystems>("dependent_subsystems", E, E, N),
                                                         field<&R::edge_count>("edge_count", E, E, N),
                                                         field<&R::provenance>("provenance", E, E, N),
                                                     });
  return d;
}

// Evidence comes before provenance here and in ArchitectureBoundaryViolation, while
// ArchitectureDependency has them the other way round. Array positions follow the order of the
// lines, so lining the tables up for looks would change the format.
const StructDesc& RecordSpec<ArchitectureDependencyCycle>::desc() {
  using R = ArchitectureDependencyCycle;
  static const StructDesc& d = *new StructDesc("ArchitectureDependencyCycle", {
                                                               field<&R::subsystems>("subsystems", E, E, N),
                                                               field<&R::evidence>("evidence", E, E, N),
                                                               field<&R::provenance>("provenance", E, E, N),
                                                           });
  return d;
}

// The record names the two subsystems but not a rule. Declared rules have their own place, under
// declared_dependency_rules in ArchitectureDependencyAnalysis.
const StructDesc& RecordSpec<ArchitectureBoundaryViolation>::desc() {
  using R = ArchitectureBoundaryViolation;
  static const StructDesc& d = *new StructDesc("ArchitectureBoundaryViolation", {
                                                                 field<&R::from_subsystem>("from_subsystem", E, E, N),
                                                                 field<&R::to_subsystem>("to_subsystem", E, E, N),
                                                                 field<&R::evidence>("evidence", E, E, N),
                                                                 field<&R::provenance>("provenance", E, E, N),
                                                             });
  return d;
}

// source is required in both forms here, in contrast to ArchitectureFlowNode, where an object may
// leave it out.
const StructDesc& RecordSpec<ArchitectureExternalDependency>::desc() {
  using R = ArchitectureExternalDependency;
  static const StructDesc& d = *new StructDesc("ArchitectureExternalDependency", {
                                                                  field<&R::name>("name", E, E, N),
                                                                  field<&R::source>("source", E, E, N),
                                                                  field<&R::provenance>("provenance", E, E, N),
                                                              });
  return d;
}

// The two D fields behave differently because of where they stand. excluded_reference_references
// is last, so an array may simply stop before it. declared_dependency_rules is sixth with required
// values behind it, so an array that reaches those has something in the sixth place as well, and
// only the object form can really leave it out. Both are written every time, whatever they hold.
const StructDesc& RecordSpec<ArchitectureDependencyAnalysis>::desc() {
  using R = ArchitectureDependencyAnalysis;
  static const StructDesc& d = *new StructDesc(
      "ArchitectureDependencyAnalysis",
      {
          field<&R::provenance>("provenance", E, E, N),
          field<&R::high_fan_in_threshold>("high_fan_in_threshold", E, E, N),
          field<&R::high_fan_in>("high_fan_in", E, E, N),
          field<&R::cycles>("cycles", E, E, N),
          field<&R::boundary_violations>("boundary_violations", E, E, N),
          field<&R::declared_dependency_rules>("declared_dependency_rules", D, D, N),
          field<&R::external_dependencies>("external_dependencies", E, E, N),
          field<&R::excluded_same_package_references>("excluded_same_package_references", E, E, N),
          field<&R::excluded_reference_references>("excluded_reference_references", D, D, N),
      });
  return d;
}

// A step carries no number of its own, so its place in the steps list of ArchitectureFlow is the
// only record of the sequence. Sorting or merging that list loses it.
const StructDesc& RecordSpec<ArchitectureFlowStep>::desc() {
  using R = ArchitectureFlowStep;
  static const StructDesc& d = *new StructDesc("ArchitectureFlowStep", {
                                                        field<&R::subsystem>("subsystem", E, E, N),
                                                        field<&R::fact>("fact", E, E, N),
                                                    });
  return d;
}

// source may be missing from an object but keeps the third place in an array even when there is
// none. Without it, provenance would slide into its slot and confidence into that of provenance.
const StructDesc& RecordSpec<ArchitectureFlowNode>::desc() {
  using R = ArchitectureFlowNode;
  static const StructDesc& d = *new StructDesc("ArchitectureFlowNode", {
                                                        field<&R::target_kind>("target_kind", E, E, N),
                                                        field<&R::target_id>("target_id", E, E, N),
                                                        field<&R::source>("source", D, E, N),
                                                        field<&R::provenance>("provenance", E, E, N),
                                                        field<&R::confidence>("confidence", E, E, N),
                                                    });
  return d;
}

// The first four fields are required and everything from trigger onward may default, so a flow
// made of id, label, provenance and confidence alone can be read in either form. All thirteen keys
// are written back, so a sparse flow grows when it is saved again.
const StructDesc& RecordSpec<ArchitectureFlow>::desc() {
  using R = ArchitectureFlow;
  static const StructDesc& d = *new StructDesc("ArchitectureFlow", {
                                                    field<&R::id>("id", E, E, N),
                                                    field<&R::label>("label", E, E, N),
                                                    field<&R::provenance>("provenance", E, E, N),
                                                    field<&R::confidence>("confidence", E, E, N),
                                                    field<&R::trigger>("trigger", D, D, N),
                                                    field<&R::steps>("steps", D, D, N),
                                                    field<&R::state_reads>("state_reads", D, D, N),
                                                    field<&R::state_writes>("state_writes", D, D, N),
                                                    field<&R::external_effects>("external_effects", D, D, N),
                                                    field<&R::result>("result", D, D, N),
                                                    field<&R::failure>("failure", D, D, N),
                                                    field<&R::invariants>("invariants", D, D, N),
                                                    field<&R::nodes>("nodes", D, D, N),
                                                });
  return d;
}

// first_paragraph is stored next to full_text and is not cut from it on reading, so code that
// changes the text has to set both.
const StructDesc& RecordSpec<ArchitectureDocumentation>::desc() {
  using R = ArchitectureDocumentation;
  static const StructDesc& d = *new StructDesc("ArchitectureDocumentation", {
                                                             field<&R::full_text>("full_text", E, E, N),
                                                             field<&R::first_paragraph>("first_paragraph", E, E, N),
                                                             field<&R::provenance>("provenance", E, E, N),
                                                         });
  return d;
}

// signature and documentation may be missing from an object, yet they fill the fourth and fifth
// places of an array because callers and callees follow them. Those two are required, so a symbol
// that nobody calls still needs an empty callers value.
const StructDesc& RecordSpec<ArchitectureSymbol>::desc() {
  using R = ArchitectureSymbol;
  static const StructDesc& d = *new StructDesc("ArchitectureSymbol", {
                                                      field<&R::name>("name", E, E, N),
                                                      field<&R::kind>("kind", E, E, N),
                                                      field<&R::source>("source", E, E, N),
                                                      field<&R::signature>("signature", D, E, N),
                                                      field<&R::documentation>("documentation", D, E, N),
                                                      field<&R::callers>("callers", E, E, N),
                                                      field<&R::callees>("callees", E, E, N),
                                                  });
  return d;
}

// source_hash and role may be missing from an object but must hold the third and seventh places of
// an array. Unlike in FileEntry, role is written even when unset, and exports must be given even
// for a file that exports nothing, so the two records cannot share stored data without care.
const StructDesc& RecordSpec<ArchitectureFile>::desc() {
  using R = ArchitectureFile;
  static const StructDesc& d = *new StructDesc("ArchitectureFile", {
                                                    field<&R::path>("path", E, E, N),
                                                    field<&R::language>("language", E, E, N),
                                                    field<&R::source_hash>("source_hash", D, E, N),
                                                    field<&R::description>("description", E, E, N),
                                                    field<&R::hotspot>("hotspot", E, E, N),
                                                    field<&R::layer>("layer", E, E, N),
                                                    field<&R::role>("role", D, E, N),
                                                    field<&R::exports>("exports", E, E, N),
                                                    field<&R::symbols>("symbols", E, E, N),
                                                });
  return d;
}

// non_responsibilities may be left out of an object, and the output then shows it with its default
// value. In an array it is the fourth value with required ones behind it, so it needs an entry
// there, as with declared_dependency_rules in ArchitectureDependencyAnalysis.
const StructDesc& RecordSpec<ArchitectureSubsystem>::desc() {
  using R = ArchitectureSubsystem;
  static const StructDesc& d = *new StructDesc(
      "ArchitectureSubsystem",
      {
          field<&R::name>("name", E, E, N),
          field<&R::declared>("declared", E, E, N),
          field<&R::purpose>("purpose", E, E, N),
          field<&R::non_responsibilities>("non_responsibilities", D, D, N),
          field<&R::interface_symbols>("interface_symbols", E, E, N),
          field<&R::dependencies>("dependencies", E, E, N),
          field<&R::excluded_non_production_files>("excluded_non_production_files", E, E, N),
          field<&R::files>("files", E, E, N),
      });
  return d;
}

// All eight keys are required, source_commit included, so a project without a commit needs some
// value in that place and not a missing key. The two versions are kept in separate fields, so a
// change of extractor can be recorded without a change of morvex_version.
const StructDesc& RecordSpec<ArchitectureProject>::desc() {
  using R = ArchitectureProject;
  static const StructDesc& d = *new StructDesc("ArchitectureProject", {
                                                       field<&R::name>("name", E, E, N),
                                                       field<&R::purpose>("purpose", E, E, N),
                                                       field<&R::language_primary>("language_primary", E, E, N),
                                                       field<&R::languages>("languages", E, E, N),
                                                       field<&R::generated_at>("generated_at", E, E, N),
                                                       field<&R::source_commit>("source_commit", E, E, N),
                                                       field<&R::morvex_version>("morvex_version", E, E, N),
                                                       field<&R::extractor_version>("extractor_version", E, E, N),
                                                   });
  return d;
}

// status is stored rather than worked out from stale_files on reading. Code that updates one has
// to set the other, or the record contradicts itself.
const StructDesc& RecordSpec<ArchitectureProjectionFreshness>::desc() {
  using R = ArchitectureProjectionFreshness;
  static const StructDesc& d = *new StructDesc("ArchitectureProjectionFreshness", {
                                                                   field<&R::status>("status", E, E, N),
                                                                   field<&R::provenance>("provenance", E, E, N),
                                                                   field<&R::checked_files>("checked_files", E, E, N),
                                                                   field<&R::stale_files>("stale_files", E, E, N),
                                                               });
  return d;
}

// Five values stand beside status, and the table neither adds them up nor compares them with it.
// Another state would need a key of its own; placed at the end with D in both read columns, it
// would leave data written without it readable.
const StructDesc& RecordSpec<ArchitectureDocumentationFreshness>::desc() {
  using R = ArchitectureDocumentationFreshness;
  static const StructDesc& d = *new StructDesc("ArchitectureDocumentationFreshness", {
                                                                      field<&R::status>("status", E, E, N),
                                                                      field<&R::provenance>("provenance", E, E, N),
                                                                      field<&R::fresh>("fresh", E, E, N),
                                                                      field<&R::verified>("verified", E, E, N),
                                                                      field<&R::stale>("stale", E, E, N),
                                                                      field<&R::unavailable>("unavailable", E, E, N),
                                                                      field<&R::unsupported>("unsupported", E, E, N),
                                                                  });
  return d;
}

// The projection and the authored documentation are reported apart, and no combined verdict is
// stored. A reader who wants one has to form it from both parts, which are both required.
const StructDesc& RecordSpec<ArchitectureFreshness>::desc() {
  using R = ArchitectureFreshness;
  static const StructDesc& d = *new StructDesc("ArchitectureFreshness", {
                                                         field<&R::projection>("projection", E, E, N),
                                                         field<&R::authored_documentation>("authored_documentation", E, E, N),
                                                     });
  return d;
}

// Only the underlying values are stored, not percentages, so the reader forms the ratios. With 30
// documented out of 40 public symbols the share is 75 percent, but 0 out of 0 has none, and code
// that divides must deal with that case.
const StructDesc& RecordSpec<ArchitectureCoverage>::desc() {
  using R = ArchitectureCoverage;
  static const StructDesc& d = *new StructDesc(
      "ArchitectureCoverage",
      {
          field<&R::documented_public_symbols>("documented_public_symbols", E, E, N),
          field<&R::public_symbols>("public_symbols", E, E, N),
          field<&R::informative_public_symbols>("informative_public_symbols", E, E, N),
          field<&R::documented_symbols_checked_for_quality>("documented_symbols_checked_for_quality", E, E, N),
          field<&R::authored_production_files>("authored_production_files", E, E, N),
          field<&R::production_files>("production_files", E, E, N),
          field<&R::assigned_production_files>("assigned_production_files", E, E, N),
          field<&R::excluded_symbol_records>("excluded_symbol_records", E, E, N),
      });
  return d;
}

// Root of the architecture data. schema is required and comes first, so it is the first element of
// an array too, but its value is not checked by this table. intent may be missing from an object,
// though in an array it stands fifth with required values behind it. reference_flows is last, so
// an array may stop at flows. Both are written regardless. A field made E in a nested table also
// narrows what can be read from this root.
const StructDesc& RecordSpec<ArchitectureData>::desc() {
  using R = ArchitectureData;
  static const StructDesc& d = *new StructDesc("ArchitectureData", {
                                                    field<&R::schema>("schema", E, E, N),
                                                    field<&R::project>("project", E, E, N),
                                                    field<&R::freshness>("freshness", E, E, N),
                                                    field<&R::coverage>("coverage", E, E, N),
                                                    field<&R::intent>("intent", D, D, N),
                                                    field<&R::subsystems>("subsystems", E, E, N),
                                                    field<&R::dependency_analysis>("dependency_analysis", E, E, N),
                                                    field<&R::flows>("flows", E, E, N),
                                                    field<&R::reference_flows>("reference_flows", D, D, N),
                                                });
  return d;
}

}  // namespace base::json::codec
