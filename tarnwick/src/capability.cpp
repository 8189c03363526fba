/*
 * Holds a constant table of how well seven languages are covered and lets callers read it raw, as
 * a manifest of strings, or as one score per language. Each row gives ten primitives and nine
 * detectors a support level and a note, which may be empty. The name overloads supply the words
 * for the manifest, and the weight overloads supply the numbers for the score. Nothing here
 * changes after start-up, so the functions can be called in any order. Rows must follow the
 * numeric order of SemanticLanguage, because the score finds its row by index.
 */
#include "tarnwick/src/capability.hpp"

namespace tarnwick::capability {

namespace {

// clang-format off
constexpr LanguageCapability kTable[] = {
    {semantic_language::SemanticLanguage::Rust,
     "Rust",
     "rust",
     "lang-rust",
     {{
         {Primitive::FunctionDef, PrimitiveSupport::Full, ""},
         {Primitive::TypeDef, PrimitiveSupport::Full, ""},
         {Primitive::Visibility, PrimitiveSupport::Full, ""},
         {Primitive::CallSite, PrimitiveSupport::Full, "All syntactic call sites captured. Dynamic dispatch, trait objects, and cross-crate calls emit Unresolved by design."},
         {Primitive::ControlFlow, PrimitiveSupport::Full, "? operator tagged as RustQuestionMark (informational, scores 0 in cognitive complexity)."},
         {Primitive::ErrorHandling, PrimitiveSupport::Full, "unwrap/expect (PanicOnError), ? operator (PropagatedError), panic! macro (PanicOnError) detected. map_err and Result combinators are not normalized."},
         {Primitive::Concurrency, PrimitiveSupport::Full, "tokio::spawn, std::thread::spawn, channel, Mutex/RwLock lock/read/write, and async/await normalized. Third-party crates (Rayon, crossbeam) are not detected."},
         {Primitive::StaticDef, PrimitiveSupport::Full, "lazy_static! macros are not extracted (macro expansion not available)."},
         {Primitive::Safety, PrimitiveSupport::Full, "unsafe blocks extracted via tree-sitter. SAFETY: comment searched within 3 lines above the block; search stops at the first non-comment line."},
         {Primitive::FieldAccess, PrimitiveSupport::Full, "field_expression (Read/Write) and struct pattern fields (Destructure) extracted. Computed index receiver text is captured verbatim."},
     }},
     {{
         {Detector::State, DetectorSupport::Active, ""},
         {Detector::Concurrency, DetectorSupport::Active, ""},
         {Detector::Performance, DetectorSupport::Active, ""},
         {Detector::Database, DetectorSupport::Active, ""},
         {Detector::Security, DetectorSupport::Active, ""},
         {Detector::Semantic, DetectorSupport::Active, ""},
         {Detector::Resource, DetectorSupport::Active, ""},
         {Detector::Idiomatic, DetectorSupport::Active, ""},
         {Detector::Logic, DetectorSupport::Active, ""},
     }}},
    {semantic_language::SemanticLanguage::Go,
     "Go",
     "go",
     "lang-go",
     {{
         {Primitive::FunctionDef, PrimitiveSupport::Full, ""},
         {Primitive::TypeDef, PrimitiveSupport::Full, ""},
         {Primitive::Visibility, PrimitiveSupport::Full, ""},
         {Primitive::CallSite, PrimitiveSupport::Full, "All syntactic call sites captured. Interface method calls and cross-package calls emit Unresolved by design."},
         {Primitive::ControlFlow, PrimitiveSupport::Full, "GoDefer and GoSelect tagged as language-specific kinds."},
         {Primitive::ErrorHandling, PrimitiveSupport::Full, "if-err-nil chains (go.if_err_return / go.if_err_handled), blank-assign, panic/recover, and return-err normalized. Non-conventional error variable names (e.g. e, err2) are a known gap."},
         {Primitive::Concurrency, PrimitiveSupport::Full, "Goroutine spawn, channel ops, mutex Lock/RLock, and WaitGroup (any variable name via Add/Done/Wait pattern) normalized. select_statement captured in ControlFlow as GoSelect."},
         {Primitive::StaticDef, PrimitiveSupport::Full, "Iota-based const groups have inferred_kind=Other."},
         {Primitive::Safety, PrimitiveSupport::None, "Go has no unsafe block construct equivalent."},
         {Primitive::FieldAccess, PrimitiveSupport::Partial, "selector_expression (Read/Write) extracted. Go has no struct destructuring; Destructure kind is never emitted."},
     }},
     {{
         {Detector::State, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Concurrency, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Performance, DetectorSupport::Active, ""},
         {Detector::Database, DetectorSupport::Unavailable, "Rust-specific AST detector."},
         {Detector::Security, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Semantic, DetectorSupport::Degraded, "Name-pattern heuristics via tarnwick; no type inference."},
         {Detector::Resource, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Idiomatic, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Logic, DetectorSupport::Degraded, "Shared semantic path only."},
     }}},
    {semantic_language::SemanticLanguage::Python,
     "Python",
     "python",
     "lang-python",
     {{
         {Primitive::FunctionDef, PrimitiveSupport::Full, "Lambda: named assignment lambdas use LHS name; anonymous get <lambda:LINE>. Metaclass, runtime decoration not normalized."},
         {Primitive::TypeDef, PrimitiveSupport::Full, "Dataclass and NamedTuple extracted as TypeKind::Class. Dynamic attribute access and metaclasses are known gaps."},
         {Primitive::Visibility, PrimitiveSupport::Full, "Underscore prefix convention applied. __all__ override when present. Dunder methods assigned Unknown by design (they are protocol members, not visibility-controlled)."},
         {Primitive::CallSite, PrimitiveSupport::Full, "All syntactic call sites captured including module-level calls (synthetic <module> caller). Duck typing and dynamic dispatch emit Unresolved by design."},
         {Primitive::ControlFlow, PrimitiveSupport::Full, "with-statement tagged PythonWith, comprehensions tagged PythonComprehension; both score 1+nesting in cognitive complexity."},
         {Primitive::ErrorHandling, PrimitiveSupport::Full, "except-pass (SwallowedError), bare-except (SwallowedError), and logged-continue (LoggedAndContinued) detected. Re-raise patterns and contextlib.suppress are not detected."},
         {Primitive::Concurrency, PrimitiveSupport::Full, "asyncio.create_task, threading.Thread, lock.acquire, asyncio.Queue/queue.Queue, and await normalized. concurrent.futures, multiprocessing.Process, and asyncio.gather are not detected."},
         {Primitive::StaticDef, PrimitiveSupport::Full, "Simple assignments and annotated assignments (x: T = v) at module level extracted. Tuple unpacking and augmented assignment not extracted. ALL_CAPS heuristic for is_const."},
         {Primitive::Safety, PrimitiveSupport::None, "Python has no unsafe block construct equivalent."},
         {Primitive::FieldAccess, PrimitiveSupport::Partial, "attribute (Read/Write) extracted. Python has no struct destructuring; Destructure kind is never emitted."},
     }},
     {{
         {Detector::State, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Concurrency, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Performance, DetectorSupport::Degraded, "Shared semantic path only."},
         {Detector::Database, DetectorSupport::Unavailable, "Rust-specific AST detector."},
         {Detector::Security, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Semantic, DetectorSupport::Degraded, "Name-pattern heuristics via tarnwick; no type inference."},
         {Detector::Resource, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Idiomatic, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Logic, DetectorSupport::Degraded, "Shared semantic path only."},
     }}},
    {semantic_language::SemanticLanguage::JavaScript,
     "JavaScript",
     "javascript",
     "lang-javascript",
     {{
         {Primitive::FunctionDef, PrimitiveSupport::Full, ""},
         {Primitive::TypeDef, PrimitiveSupport::Full, ""},
         {Primitive::Visibility, PrimitiveSupport::Full, "Module-level export/non-export tracked. # prefix private fields detected. JS has no access modifier keywords."},
         {Primitive::CallSite, PrimitiveSupport::Full, "All syntactic call sites captured. Higher-order, dynamic, and prototype-chain calls emit Unresolved by design."},
         {Primitive::ControlFlow, PrimitiveSupport::Full, ""},
         {Primitive::ErrorHandling, PrimitiveSupport::Full, "Empty catch (SwallowedError) and logged-continue (LoggedAndContinued) detected. Promise .catch() chains are not detected."},
         {Primitive::Concurrency, PrimitiveSupport::Full, "async functions, await, Worker, setTimeout/queueMicrotask, and MessageChannel/BroadcastChannel normalized. SharedArrayBuffer/Atomics are not detected."},
         {Primitive::StaticDef, PrimitiveSupport::Full, "Only module-scope const/let/var. Destructuring patterns not extracted."},
         {Primitive::Safety, PrimitiveSupport::None, "JavaScript has no unsafe block construct equivalent."},
         {Primitive::FieldAccess, PrimitiveSupport::Full, "member_expression (Read/Write), shorthand_property_identifier_pattern, and pair_pattern (Destructure) extracted."},
     }},
     {{
         {Detector::State, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Concurrency, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Performance, DetectorSupport::Active, ""},
         {Detector::Database, DetectorSupport::Unavailable, "Rust-specific AST detector."},
         {Detector::Security, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Semantic, DetectorSupport::Degraded, "Name-pattern heuristics via tarnwick; no type inference."},
         {Detector::Resource, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Idiomatic, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Logic, DetectorSupport::Degraded, "Shared semantic path only."},
     }}},
    {semantic_language::SemanticLanguage::TypeScript,
     "TypeScript",
     "typescript",
     "lang-javascript",
     {{
         {Primitive::FunctionDef, PrimitiveSupport::Full, ""},
         {Primitive::TypeDef, PrimitiveSupport::Full, "type_alias_declaration extracted as TypeKind::TypeAlias. Complex generic syntax (conditional types, mapped types) may produce spurious syntax warnings."},
         {Primitive::Visibility, PrimitiveSupport::Full, "Module-level export/non-export tracked. Class member access modifiers (private/protected/public) read from accessibility_modifier node. # prefix private fields also detected."},
         {Primitive::CallSite, PrimitiveSupport::Full, "All syntactic call sites captured. Higher-order and dynamic receiver calls emit Unresolved by design."},
         {Primitive::ControlFlow, PrimitiveSupport::Full, ""},
         {Primitive::ErrorHandling, PrimitiveSupport::Full, "Empty catch (SwallowedError) and logged-continue (LoggedAndContinued) detected. Promise .catch() chains are not detected."},
         {Primitive::Concurrency, PrimitiveSupport::Full, "async functions, await, Worker, setTimeout/queueMicrotask, and MessageChannel/BroadcastChannel normalized. SharedArrayBuffer/Atomics are not detected."},
         {Primitive::StaticDef, PrimitiveSupport::Full, "Only module-scope const/let/var. Destructuring patterns not extracted."},
         {Primitive::Safety, PrimitiveSupport::None, "TypeScript has no unsafe block construct equivalent."},
         {Primitive::FieldAccess, PrimitiveSupport::Full, "member_expression (Read/Write), shorthand_property_identifier_pattern, and pair_pattern (Destructure) extracted."},
     }},
     {{
         {Detector::State, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Concurrency, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Performance, DetectorSupport::Active, ""},
         {Detector::Database, DetectorSupport::Unavailable, "Rust-specific AST detector."},
         {Detector::Security, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Semantic, DetectorSupport::Degraded, "Name-pattern heuristics via tarnwick; no type inference."},
         {Detector::Resource, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Idiomatic, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Logic, DetectorSupport::Degraded, "Shared semantic path only."},
     }}},
    {semantic_language::SemanticLanguage::Cpp,
     "C/C++",
     "cpp",
     "lang-cpp",
     {{
         {Primitive::FunctionDef, PrimitiveSupport::Full, "Definitions extracted; declarations excluded. Qualified methods, operator overloads, and template functions extracted. Template specializations not distinguished from primary templates."},
         {Primitive::TypeDef, PrimitiveSupport::Full, "class/struct/enum/union/typedef/using extracted. Duplicate names from typedef-struct patterns are deduplicated. No Union TypeKind — union maps to Struct."},
         {Primitive::Visibility, PrimitiveSupport::Full, "Inline class members: access specifier sections (public:/private:/protected:) tracked; struct/union default public, class default private. Out-of-line definitions (Foo::bar() in .cpp) use file-level heuristics. Header → Public; static and anonymous-namespace → Internal."},
         {Primitive::CallSite, PrimitiveSupport::Full, "All syntactic call sites captured. Templates, overload sets, and function pointers emit Unresolved by design."},
         {Primitive::ControlFlow, PrimitiveSupport::Full, "if/else/for/range-for/while/do-while/switch/try-catch/ternary/goto/return/break/continue extracted. Preprocessor conditional branches (#ifdef) are not tracked."},
         {Primitive::ErrorHandling, PrimitiveSupport::Full, "Empty catch (SwallowedError) and catch-with-logging (LoggedAndContinued) detected. POSIX error code returns and noexcept violations are not detected."},
         {Primitive::Concurrency, PrimitiveSupport::Full, "std::thread, std::mutex, std::lock_guard, std::unique_lock, std::async, pthread_create, std::atomic, co_await detected. Non-conventional POSIX and C11 patterns are gaps."},
         {Primitive::StaticDef, PrimitiveSupport::Full, "#define literal constants (integer, float, string, char) and top-level const/static declarations extracted. Function-like macros (#define FOO(x) ...) and preprocessor-generated symbols not captured."},
         {Primitive::Safety, PrimitiveSupport::None, "C++ has no direct unsafe block equivalent (reinterpret_cast and UB are not tracked)."},
         {Primitive::FieldAccess, PrimitiveSupport::None, "C++ member access extraction is not implemented."},
     }},
     {{
         {Detector::State, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Concurrency, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Performance, DetectorSupport::Active, ""},
         {Detector::Database, DetectorSupport::Unavailable, "Rust-specific AST detector."},
         {Detector::Security, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Semantic, DetectorSupport::Degraded, "Name-pattern heuristics via tarnwick; no type inference."},
         {Detector::Resource, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Idiomatic, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Logic, DetectorSupport::Degraded, "Shared semantic path only."},
     }}},
    {semantic_language::SemanticLanguage::Swift,
     "Swift",
     "swift",
     "lang-swift",
     {{
         {Primitive::FunctionDef, PrimitiveSupport::Full, "func/init/deinit extracted. Closures and computed property getters not extracted."},
         {Primitive::TypeDef, PrimitiveSupport::Full, "class/struct/enum/protocol/extension/actor extracted. Nested types tracked via recursive AST walk."},
         {Primitive::Visibility, PrimitiveSupport::Full, "open/public → Public; internal or none → Internal; private/fileprivate → Private."},
         {Primitive::CallSite, PrimitiveSupport::Full, "call_expression nodes extracted. Labeled-argument callee resolution uses the same qualified-name heuristic as other languages; Swift-specific trailing closure syntax may emit Unresolved."},
         {Primitive::ControlFlow, PrimitiveSupport::Full, "if/guard/for/while/repeat-while/switch/catch/ternary/return/break/continue extracted. guard maps to If (same cognitive weight). conjunction_expression/disjunction_expression (&&/||) are not scored individually."},
         {Primitive::ErrorHandling, PrimitiveSupport::Full, "try (PropagatedError), try? (ReturnedNil), try! (PanicOnError), empty catch_block (SwallowedError), and catch_block with logging (LoggedAndContinued) detected."},
         {Primitive::Concurrency, PrimitiveSupport::Full, "async functions (via metadata), await_expression, Task{}/Task.detached (Spawn), DispatchQueue.*.async (Spawn), and actor_declaration (LockAcquire) detected. async let and TaskGroup are not detected."},
         {Primitive::StaticDef, PrimitiveSupport::Full, "Top-level let/var and static let/static var inside types extracted. ALL_CAPS heuristic for is_const. Computed properties and lazy vars not extracted."},
         {Primitive::Safety, PrimitiveSupport::None, "Swift has no unsafe block construct equivalent."},
         {Primitive::FieldAccess, PrimitiveSupport::None, "Swift member access extraction is not implemented."},
     }},
     {{
         {Detector::State, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Concurrency, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Performance, DetectorSupport::Active, ""},
         {Detector::Database, DetectorSupport::Unavailable, "Rust-specific AST detector."},
         {Detector::Security, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Semantic, DetectorSupport::Degraded, "Name-pattern heuristics via tarnwick; no type inference."},
         {Detector::Resource, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Idiomatic, DetectorSupport::Degraded, "Source-text heuristics only; no AST."},
         {Detector::Logic, DetectorSupport::Degraded, "Shared semantic path only."},
     }}},
};
// clang-format on

}  // namespace

// The four overloads differ only in the enum they accept and share base::enum_words::word, so
// spellings are decided there. manifest_v1 writes these words into its rows, which means a changed
// spelling changes the manifest, while the scores stay the same because weight works on the enum
// value.
std::string_view name(PrimitiveSupport level) { return base::enum_words::word(level); }
std::string_view name(DetectorSupport level) { return base::enum_words::word(level); }
// Concurrency is both a Primitive and a Detector. The type of the argument selects the overload,
// so callers must pass the enum value itself and not a number taken from it.
std::string_view name(Primitive primitive) { return base::enum_words::word(primitive); }
std::string_view name(Detector detector) { return base::enum_words::word(detector); }

float weight(PrimitiveSupport level) {
  switch (level) {
    case PrimitiveSupport::Full: return 1.0f;
    // Only FieldAccess in the Go and Python rows uses this level. With ten primitives, the missing
    // half point lowers their final score by 0.6 * 0.5 / 10 = 0.03.
    case PrimitiveSupport::Partial: return 0.5f;
    // A None entry adds nothing but still takes a place in the divisor, so a language also loses
    // points for a construct it does not have. Safety is None in the six rows other than Rust,
    // which costs each of them 0.6 / 10 = 0.06 of the final score.
    case PrimitiveSupport::None: return 0.0f;
  }
  // Reached only if level holds a value outside the three enumerators, which a cast can produce.
  // Without this line such a value would run off the end of a non-void function. Leaving out a
  // default case lets compilers warn when a new enumerator has no weight yet.
  return 0.0f;
}

// Uses the same 1, 0.5 and 0 scale as the primitive levels, so both sums can be divided by their
// entry counts to give a share between 0 and 1. It is a separate overload because the two enums
// are distinct types and can gain levels independently. Go has one Active, seven Degraded and one
// Unavailable detector, which gives 1 + 3.5 + 0 = 4.5 points.
float weight(DetectorSupport level) {
  switch (level) {
    case DetectorSupport::Active: return 1.0f;
    // The most common detector level outside the Rust row. Python has eight of these and no Active
    // entry, since its Performance detector is Degraded too, so it collects 4 points where the
    // other non-Rust languages reach 4.5.
    case DetectorSupport::Degraded: return 0.5f;
    // Used for the Database detector in the six rows other than Rust. With nine detectors, this
    // entry lowers the final score by 0.4 / 9, about 0.044, compared with an Active one.
    case DetectorSupport::Unavailable: return 0.0f;
  }
  // Counts an unknown level as no support, matching the primitive overload, so it can never raise
  // a score.
  return 0.0f;
}

// Hands out a view of the table without copying it. The table has static storage, so the span
// stays valid for the whole run and callers neither own nor free anything. Its length comes from
// the array type, so an added row is included without a count to update here. The elements are
// const, which keeps callers from altering what manifest_v1 and capability_completeness read.
std::span<const LanguageCapability> capability_table() { return kTable; }

// Flattens the table into rows of text, so a reader of the result needs none of the enums. Each
// call builds a new manifest from the constant table, so repeated calls give equal content and a
// caller may change its own copy freely. Levels appear as words and not as weights, and the
// completeness score is not included; it has to be asked for through capability_completeness.
ManifestV1 manifest_v1() {
  ManifestV1 manifest;
  // Follows table order, so the manifest begins with Rust and ends with Swift. Moving a row in the
  // table therefore changes the manifest as well as the lookup by index in
  // capability_completeness.
  for (const LanguageCapability& entry : kTable) {
    // Declared inside the loop so that each language starts with empty lists. A row kept outside
    // would need its primitives and detectors cleared, or Go would also carry the entries of Rust.
    LanguageManifestRow row;
    for (const PrimitiveCapability& p : entry.primitives) {
      // The conversions are spelled out because a string_view does not turn into a std::string
      // implicitly. An empty note is copied as an empty string and the entry is still added, so a
      // missing remark never shortens the list. For the first Go entry the three texts are the
      // words for FunctionDef and Full, and an empty note.
      row.primitives.push_back({std::string(name(p.primitive)), std::string(name(p.support)), std::string(p.note)});
    }
    // Detectors go into a list of their own, in table order. This keeps the two Concurrency
    // entries of a language apart: for Go the primitive is Full while the detector is Degraded.
    for (const DetectorCapability& d : entry.detectors) {
      row.detectors.push_back({std::string(name(d.detector)), std::string(name(d.support)), std::string(d.note)});
    }
    // The SemanticLanguage value of the entry is not carried over, so these labels are what tells
    // rows apart. Not each label is unique: the JavaScript and TypeScript rows share the text
    // "lang-javascript", so a lookup by that text can match two rows.
    row.identifier = entry.identifier;
    row.display_name = entry.display_name;
    row.family_tag = entry.family_tag;
    // Moves the two filled lists instead of copying their strings. The row must not be read after
    // this point, which holds because it ends with this pass of the loop.
    manifest.rows.push_back(std::move(row));
  }
  return manifest;
}

// Scores a language between 0 and 1 from its table row alone; no source code is looked at. The
// weights of the primitives and of the detectors are added separately, each sum is divided by its
// count, and the two shares are blended. Rust, with full support throughout, reaches 1.0 apart
// from rounding. Python has 8.5 of 10 primitive points and 4 of 9 detector points, which gives
// 0.51 + 0.178, about 0.69.
float capability_completeness(semantic_language::SemanticLanguage language) {
  // The enum value is the row index, so the table needs one row for each enumerator, in the same
  // order and starting at 0. The language stored in the row is not compared with the argument:
  // swapping two rows would still compile but return the score of the wrong language. A new
  // SemanticLanguage value needs its row in the matching place before this function is called with
  // it.
  const LanguageCapability& entry = kTable[static_cast<std::size_t>(language)];
  float primitives = 0.0f;
  // Resolves to the PrimitiveSupport overload. C/C++ and Swift collect 8 points because both
  // Safety and FieldAccess are None, while JavaScript and TypeScript collect 9 because only Safety
  // is.
  for (const PrimitiveCapability& p : entry.primitives) primitives += weight(p.support);
  float detectors = 0.0f;
  // Kept apart from the primitive sum because the two lists differ in length. In one common sum,
  // the ten primitives would outweigh the nine detectors by their number, and the 0.6 and 0.4
  // shares could not be applied.
  for (const DetectorCapability& d : entry.detectors) detectors += weight(d.support);
  // Dividing first turns each sum into a share, so adding a primitive or detector does not push
  // the score above 1. The factors must go on adding up to 1 for the same reason. The casts make
  // the count match the float sums explicitly. For Go this is 0.6 * 8.5 / 10 + 0.4 * 4.5 / 9 =
  // 0.51 + 0.2 = 0.71; for C/C++ it is 0.48 + 0.2 = 0.68. Both counts must equal the number of
  // entries in a row, or full support would no longer give 1.
  return 0.6f * (primitives / static_cast<float>(kPrimitiveCount)) +
         0.4f * (detectors / static_cast<float>(kDetectorCount));
}

}  // namespace tarnwick::capability
