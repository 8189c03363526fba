#include "tarnwick/src/capability.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cap = tarnwick::capability;
using L = tarnwick::semantic_language::SemanticLanguage;

namespace {

// A manifest row as text: its three language texts, then one line per primitive and
// per detector, "name support" with ": note" when the note is not empty.
std::string render(const cap::LanguageManifestRow& row) {
  std::string out = row.identifier + " " + row.display_name + " " + row.family_tag + "\n";
  auto line = [&](const std::string& name, const std::string& support, const std::string& note) {
    out += name + " " + support + (note.empty() ? "" : ": " + note) + "\n";
  };
  for (const auto& p : row.primitives) line(p.primitive, p.support, p.note);
  for (const auto& d : row.detectors) line(d.detector, d.support, d.note);
  return out;
}

// The detectors of every language but Rust and Python.
const std::string kTextDetectors = R"txt(state degraded: Source-text heuristics only; no AST.
concurrency degraded: Source-text heuristics only; no AST.
performance active
database unavailable: Rust-specific AST detector.
security degraded: Source-text heuristics only; no AST.
semantic degraded: Name-pattern heuristics via tarnwick; no type inference.
resource degraded: Source-text heuristics only; no AST.
idiomatic degraded: Source-text heuristics only; no AST.
logic degraded: Shared semantic path only.
)txt";

// Every row of the manifest, in table order.
const std::string kExpectedRows[] = {
    R"txt(rust Rust lang-rust
function_def full
type_def full
visibility full
call_site full: All syntactic call sites captured. Dynamic dispatch, trait objects, and cross-crate calls emit Unresolved by design.
control_flow full: ? operator tagged as RustQuestionMark (informational, scores 0 in cognitive complexity).
error_handling full: unwrap/expect (PanicOnError), ? operator (PropagatedError), panic! macro (PanicOnError) detected. map_err and Result combinators are not normalized.
concurrency full: tokio::spawn, std::thread::spawn, channel, Mutex/RwLock lock/read/write, and async/await normalized. Third-party crates (Rayon, crossbeam) are not detected.
static_def full: lazy_static! macros are not extracted (macro expansion not available).
safety full: unsafe blocks extracted via tree-sitter. SAFETY: comment searched within 3 lines above the block; search stops at the first non-comment line.
field_access full: field_expression (Read/Write) and struct pattern fields (Destructure) extracted. Computed index receiver text is captured verbatim.
state active
concurrency active
performance active
database active
security active
semantic active
resource active
idiomatic active
logic active
)txt",
    R"txt(go Go lang-go
function_def full
type_def full
visibility full
call_site full: All syntactic call sites captured. Interface method calls and cross-package calls emit Unresolved by design.
control_flow full: GoDefer and GoSelect tagged as language-specific kinds.
error_handling full: if-err-nil chains (go.if_err_return / go.if_err_handled), blank-assign, panic/recover, and return-err normalized. Non-conventional error variable names (e.g. e, err2) are a known gap.
concurrency full: Goroutine spawn, channel ops, mutex Lock/RLock, and WaitGroup (any variable name via Add/Done/Wait pattern) normalized. select_statement captured in ControlFlow as GoSelect.
static_def full: Iota-based const groups have inferred_kind=Other.
safety none: Go has no unsafe block construct equivalent.
field_access partial: selector_expression (Read/Write) extracted. Go has no struct destructuring; Destructure kind is never emitted.
)txt" +
        kTextDetectors,
    R"txt(python Python lang-python
function_def full: Lambda: named assignment lambdas use LHS name; anonymous get <lambda:LINE>. Metaclass, runtime decoration not normalized.
type_def full: Dataclass and NamedTuple extracted as TypeKind::Class. Dynamic attribute access and metaclasses are known gaps.
visibility full: Underscore prefix convention applied. __all__ override when present. Dunder methods assigned Unknown by design (they are protocol members, not visibility-controlled).
call_site full: All syntactic call sites captured including module-level calls (synthetic <module> caller). Duck typing and dynamic dispatch emit Unresolved by design.
control_flow full: with-statement tagged PythonWith, comprehensions tagged PythonComprehension; both score 1+nesting in cognitive complexity.
error_handling full: except-pass (SwallowedError), bare-except (SwallowedError), and logged-continue (LoggedAndContinued) detected. Re-raise patterns and contextlib.suppress are not detected.
concurrency full: asyncio.create_task, threading.Thread, lock.acquire, asyncio.Queue/queue.Queue, and await normalized. concurrent.futures, multiprocessing.Process, and asyncio.gather are not detected.
static_def full: Simple assignments and annotated assignments (x: T = v) at module level extracted. Tuple unpacking and augmented assignment not extracted. ALL_CAPS heuristic for is_const.
safety none: Python has no unsafe block construct equivalent.
field_access partial: attribute (Read/Write) extracted. Python has no struct destructuring; Destructure kind is never emitted.
state degraded: Source-text heuristics only; no AST.
concurrency degraded: Source-text heuristics only; no AST.
performance degraded: Shared semantic path only.
database unavailable: Rust-specific AST detector.
security degraded: Source-text heuristics only; no AST.
semantic degraded: Name-pattern heuristics via tarnwick; no type inference.
resource degraded: Source-text heuristics only; no AST.
idiomatic degraded: Source-text heuristics only; no AST.
logic degraded: Shared semantic path only.
)txt",
    R"txt(javascript JavaScript lang-javascript
function_def full
type_def full
visibility full: Module-level export/non-export tracked. # prefix private fields detected. JS has no access modifier keywords.
call_site full: All syntactic call sites captured. Higher-order, dynamic, and prototype-chain calls emit Unresolved by design.
control_flow full
error_handling full: Empty catch (SwallowedError) and logged-continue (LoggedAndContinued) detected. Promise .catch() chains are not detected.
concurrency full: async functions, await, Worker, setTimeout/queueMicrotask, and MessageChannel/BroadcastChannel normalized. SharedArrayBuffer/Atomics are not detected.
static_def full: Only module-scope const/let/var. Destructuring patterns not extracted.
safety none: JavaScript has no unsafe block construct equivalent.
field_access full: member_expression (Read/Write), shorthand_property_identifier_pattern, and pair_pattern (Destructure) extracted.
)txt" +
        kTextDetectors,
    R"txt(typescript TypeScript lang-javascript
function_def full
type_def full: type_alias_declaration extracted as TypeKind::TypeAlias. Complex generic syntax (conditional types, mapped types) may produce spurious syntax warnings.
visibility full: Module-level export/non-export tracked. Class member access modifiers (private/protected/public) read from accessibility_modifier node. # prefix private fields also detected.
call_site full: All syntactic call sites captured. Higher-order and dynamic receiver calls emit Unresolved by design.
control_flow full
error_handling full: Empty catch (SwallowedError) and logged-continue (LoggedAndContinued) detected. Promise .catch() chains are not detected.
concurrency full: async functions, await, Worker, setTimeout/queueMicrotask, and MessageChannel/BroadcastChannel normalized. SharedArrayBuffer/Atomics are not detected.
static_def full: Only module-scope const/let/var. Destructuring patterns not extracted.
safety none: TypeScript has no unsafe block construct equivalent.
field_access full: member_expression (Read/Write), shorthand_property_identifier_pattern, and pair_pattern (Destructure) extracted.
)txt" +
        kTextDetectors,
    R"txt(cpp C/C++ lang-cpp
function_def full: Definitions extracted; declarations excluded. Qualified methods, operator overloads, and template functions extracted. Template specializations not distinguished from primary templates.
type_def full: class/struct/enum/union/typedef/using extracted. Duplicate names from typedef-struct patterns are deduplicated. No Union TypeKind — union maps to Struct.
visibility full: Inline class members: access specifier sections (public:/private:/protected:) tracked; struct/union default public, class default private. Out-of-line definitions (Foo::bar() in .cpp) use file-level heuristics. Header → Public; static and anonymous-namespace → Internal.
call_site full: All syntactic call sites captured. Templates, overload sets, and function pointers emit Unresolved by design.
control_flow full: if/else/for/range-for/while/do-while/switch/try-catch/ternary/goto/return/break/continue extracted. Preprocessor conditional branches (#ifdef) are not tracked.
error_handling full: Empty catch (SwallowedError) and catch-with-logging (LoggedAndContinued) detected. POSIX error code returns and noexcept violations are not detected.
concurrency full: std::thread, std::mutex, std::lock_guard, std::unique_lock, std::async, pthread_create, std::atomic, co_await detected. Non-conventional POSIX and C11 patterns are gaps.
static_def full: #define literal constants (integer, float, string, char) and top-level const/static declarations extracted. Function-like macros (#define FOO(x) ...) and preprocessor-generated symbols not captured.
safety none: C++ has no direct unsafe block equivalent (reinterpret_cast and UB are not tracked).
field_access none: C++ member access extraction is not implemented.
)txt" +
        kTextDetectors,
    R"txt(swift Swift lang-swift
function_def full: func/init/deinit extracted. Closures and computed property getters not extracted.
type_def full: class/struct/enum/protocol/extension/actor extracted. Nested types tracked via recursive AST walk.
visibility full: open/public → Public; internal or none → Internal; private/fileprivate → Private.
call_site full: call_expression nodes extracted. Labeled-argument callee resolution uses the same qualified-name heuristic as other languages; Swift-specific trailing closure syntax may emit Unresolved.
control_flow full: if/guard/for/while/repeat-while/switch/catch/ternary/return/break/continue extracted. guard maps to If (same cognitive weight). conjunction_expression/disjunction_expression (&&/||) are not scored individually.
error_handling full: try (PropagatedError), try? (ReturnedNil), try! (PanicOnError), empty catch_block (SwallowedError), and catch_block with logging (LoggedAndContinued) detected.
concurrency full: async functions (via metadata), await_expression, Task{}/Task.detached (Spawn), DispatchQueue.*.async (Spawn), and actor_declaration (LockAcquire) detected. async let and TaskGroup are not detected.
static_def full: Top-level let/var and static let/static var inside types extracted. ALL_CAPS heuristic for is_const. Computed properties and lazy vars not extracted.
safety none: Swift has no unsafe block construct equivalent.
field_access none: Swift member access extraction is not implemented.
)txt" +
        kTextDetectors,
};

}  // namespace

TEST(Capability, ManifestShape) {
  const cap::ManifestV1 m = cap::manifest_v1();
  EXPECT_EQ(m.schema, "1");
  EXPECT_EQ(m.version, "0.4.27");
  ASSERT_EQ(m.rows.size(), 7u);
  for (std::size_t i = 0; i < m.rows.size(); ++i) {
    ASSERT_EQ(m.rows[i].primitives.size(), 10u);
    ASSERT_EQ(m.rows[i].detectors.size(), 9u);
    // The table is indexed by language.
    EXPECT_EQ(static_cast<std::size_t>(cap::capability_table()[i].language), i);
  }
  EXPECT_EQ(cap::manifest_v1(), m);
}

TEST(Capability, ManifestTexts) {
  const cap::ManifestV1 m = cap::manifest_v1();
  ASSERT_EQ(m.rows.size(), std::size(kExpectedRows));
  for (std::size_t i = 0; i < m.rows.size(); ++i) EXPECT_EQ(render(m.rows[i]), kExpectedRows[i]) << i;
}

TEST(Capability, Completeness) {
  EXPECT_EQ(cap::capability_completeness(L::Rust), 1.0f);
  EXPECT_NEAR(cap::capability_completeness(L::Go), 0.71f, 1e-6);
  EXPECT_NEAR(cap::capability_completeness(L::Python), 0.6f * 0.85f + 0.4f * (4.0f / 9.0f), 1e-6);
  EXPECT_NEAR(cap::capability_completeness(L::Python), 0.6878f, 1e-4);
  EXPECT_NEAR(cap::capability_completeness(L::JavaScript), 0.74f, 1e-6);
  EXPECT_NEAR(cap::capability_completeness(L::TypeScript), 0.74f, 1e-6);
  EXPECT_NEAR(cap::capability_completeness(L::Cpp), 0.68f, 1e-6);
  EXPECT_NEAR(cap::capability_completeness(L::Swift), 0.68f, 1e-6);
}
