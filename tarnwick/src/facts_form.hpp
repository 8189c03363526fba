/*
 * Gives each record a list of pointers to the members that make up its stored form. The unnamed
 * pointer parameter is only a tag: its type selects the overload and its value is never read, so
 * null will do. Every overload sits in the namespace of its own type, where argument-dependent
 * lookup finds it from generic code. The records nest, with Facts naming members whose types have
 * lists of their own, down to spans and single values.
 */
#pragma once
// The members of the facts bundle and the taxonomy in the binary form that a program
// keeps between its runs (base/src/binary_form.hpp): one list per record, in declaration
// order. A member added to a record and left out here stops the build of whoever writes
// the form. Include only in the .cpp files that write or read it.

#include <tuple>

#include "base/src/binary_form.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/taxonomy/badges.hpp"
#include "tarnwick/src/taxonomy/rules.hpp"

namespace tarnwick::harvester {
// constexpr functions are implicitly inline, so several .cpp files may include these definitions
// without clashing at link time.
constexpr auto binary_fields(const ImportAlias*) { return std::tuple{&ImportAlias::alias, &ImportAlias::imported}; }
constexpr auto binary_fields(const SemanticFingerprint*) {
  using F = SemanticFingerprint;
  // For a file that parsed, exports holds the sorted, duplicate-free names that the facts
  // extraction put there, so its order has to survive a round trip for a binary search to keep
  // working.
  return std::tuple{&F::imports,       &F::annotations, &F::param_types,    &F::return_types, &F::strings,
                    &F::comment_nouns, &F::exports,     &F::import_aliases, &F::re_exports,   &F::word_count};
}
}  // namespace tarnwick::harvester

namespace tarnwick::functions::model {
constexpr auto binary_fields(const ParameterDef*) {
  return std::tuple{&ParameterDef::name, &ParameterDef::type_text, &ParameterDef::kind};
}
constexpr auto binary_fields(const ReturnType*) { return std::tuple{&ReturnType::text, &ReturnType::category}; }
// Facts keeps functions and declarations as lists of this same record, so a change here alters the
// stored form of both.
constexpr auto binary_fields(const FunctionDef*) {
  using F = FunctionDef;
  return std::tuple{&F::name,         &F::visibility,          &F::parameter_count,   &F::body_token_count,
                    &F::scope,        &F::metadata,            &F::return_type,       &F::parameters,
                    &F::cognitive_complexity, &F::max_nesting_depth, &F::branch_count, &F::self_field_accesses,
                    &F::start_byte,   &F::end_byte,            &F::start_line,        &F::end_line,
                    &F::name_line,    &F::name_column};
}
}  // namespace tarnwick::functions::model

namespace tarnwick::types::model {
// A field as a type declares it; the places where code uses a field are FieldAccess records in
// fields::model.
constexpr auto binary_fields(const FieldDef*) {
  return std::tuple{&FieldDef::name, &FieldDef::type_text, &FieldDef::wire_name, &FieldDef::visibility};
}
// Besides the four extents that CallSpan also has, this one carries the line and column of the
// name, so the two layouts cannot stand in for each other.
constexpr auto binary_fields(const TypeSpan*) {
  return std::tuple{&TypeSpan::start_byte, &TypeSpan::end_byte,  &TypeSpan::start_line,
                    &TypeSpan::end_line,   &TypeSpan::name_line, &TypeSpan::name_column};
}
// field_count is listed beside fields as a value of its own, so the form carries the recorded
// count and not just the length of the list.
constexpr auto binary_fields(const TypeDef*) {
  return std::tuple{&TypeDef::name,        &TypeDef::kind,         &TypeDef::visibility, &TypeDef::fields,
                    &TypeDef::field_count, &TypeDef::method_count, &TypeDef::span};
}
}  // namespace tarnwick::types::model

namespace tarnwick::statics::model {
// is_mutable and is_const are two separate members, and neither is worked out from the other.
constexpr auto binary_fields(const StaticDef*) {
  return std::tuple{&StaticDef::name,     &StaticDef::span,       &StaticDef::is_mutable,
                    &StaticDef::is_const, &StaticDef::visibility, &StaticDef::kind};
}
}  // namespace tarnwick::statics::model

namespace tarnwick::calls::model {
constexpr auto binary_fields(const CallSpan*) {
  return std::tuple{&CallSpan::start_byte, &CallSpan::end_byte, &CallSpan::start_line, &CallSpan::end_line};
}
// has_receiver is listed as well as receiver, so both have to be kept in step by code that builds
// or edits a call site.
constexpr auto binary_fields(const CallSite*) {
  return std::tuple{&CallSite::caller,       &CallSite::callee,     &CallSite::receiver, &CallSite::target,
                    &CallSite::span,         &CallSite::has_receiver, &CallSite::unresolved, &CallSite::kind};
}
constexpr auto binary_fields(const OpaqueActivationSite*) {
  return std::tuple{&OpaqueActivationSite::kind, &OpaqueActivationSite::function, &OpaqueActivationSite::span};
}
constexpr auto binary_fields(const OpaqueCallSurface*) {
  return std::tuple{&OpaqueCallSurface::kinds, &OpaqueCallSurface::site_count, &OpaqueCallSurface::opacity};
}
// The counts and the rate are stored next to the calls they sum up. Code that filters calls after
// loading has to refresh them itself.
constexpr auto binary_fields(const CallExtraction*) {
  using F = CallExtraction;
  return std::tuple{&F::calls,          &F::opaque_surface,   &F::opaque_sites,
                    &F::resolved_count, &F::unresolved_count, &F::resolution_rate};
}
// in_test is settled during extraction, from the file's path and the Rust test spans, and stored
// as a result. A file moved into or out of a test directory therefore needs a new extraction.
constexpr auto binary_fields(const EffectCall*) {
  return std::tuple{&EffectCall::callee, &EffectCall::caller,  &EffectCall::receiver,
                    &EffectCall::span,   &EffectCall::in_test, &EffectCall::kind};
}
}  // namespace tarnwick::calls::model

namespace tarnwick::fields::model {
// All four members are std::uint64_t, so swapping two of them here would still compile and would
// silently exchange their values between data written before and after the change.
constexpr auto binary_fields(const FieldAccessSpan*) {
  return std::tuple{&FieldAccessSpan::start_byte, &FieldAccessSpan::end_byte, &FieldAccessSpan::start_line,
                    &FieldAccessSpan::end_line};
}
constexpr auto binary_fields(const FieldAccess*) {
  return std::tuple{&FieldAccess::receiver, &FieldAccess::field_name, &FieldAccess::span, &FieldAccess::in_test_file,
                    &FieldAccess::access};
}
constexpr auto binary_fields(const FieldAccessExtraction*) { return std::tuple{&FieldAccessExtraction::accesses}; }
}  // namespace tarnwick::fields::model

namespace tarnwick::error_handling::model {
// Lines come before bytes here, the reverse of the span records such as CallSpan, so the order
// cannot be copied from them.
constexpr auto binary_fields(const ErrorHandlingSite*) {
  using F = ErrorHandlingSite;
  return std::tuple{&F::category, &F::pattern,    &F::function_name, &F::start_line,
                    &F::end_line, &F::start_byte, &F::end_byte};
}
}  // namespace tarnwick::error_handling::model

namespace tarnwick::control_flow::model {
// The maximum depth and the cognitive complexity in Facts are computed from these nodes but stored
// separately, so changing nodes after loading does not update them.
constexpr auto binary_fields(const ControlFlowNode*) {
  return std::tuple{&ControlFlowNode::kind, &ControlFlowNode::nesting, &ControlFlowNode::start_line,
                    &ControlFlowNode::end_line};
}
}  // namespace tarnwick::control_flow::model

namespace tarnwick::concurrency::model {
constexpr auto binary_fields(const ConcurrencySpan*) {
  return std::tuple{&ConcurrencySpan::start_byte, &ConcurrencySpan::end_byte, &ConcurrencySpan::start_line,
                    &ConcurrencySpan::end_line};
}
constexpr auto binary_fields(const ConcurrencySite*) {
  return std::tuple{&ConcurrencySite::kind, &ConcurrencySite::primitive, &ConcurrencySite::function,
                    &ConcurrencySite::span};
}
// Sites of async functions are put in first and the tree walk works on the same vector afterwards,
// so the list as a whole need not be in source order.
constexpr auto binary_fields(const ConcurrencyExtraction*) { return std::tuple{&ConcurrencyExtraction::sites}; }
}  // namespace tarnwick::concurrency::model

namespace tarnwick::activation {
constexpr auto binary_fields(const ActivationSite*) {
  return std::tuple{&ActivationSite::kind, &ActivationSite::symbol, &ActivationSite::start_line,
                    &ActivationSite::end_line};
}
constexpr auto binary_fields(const ActivationExtraction*) {
  return std::tuple{&ActivationExtraction::sites, &ActivationExtraction::kinds};
}
}  // namespace tarnwick::activation

namespace tarnwick::guard_sites {
constexpr auto binary_fields(const GuardSite*) {
  return std::tuple{&GuardSite::symbol, &GuardSite::start_line, &GuardSite::end_line};
}
constexpr auto binary_fields(const GuardExtractionResult*) { return std::tuple{&GuardExtractionResult::sites}; }
}  // namespace tarnwick::guard_sites

namespace tarnwick::body_fingerprint {
constexpr auto binary_fields(const FunctionBodyFingerprint*) {
  using F = FunctionBodyFingerprint;
  return std::tuple{&F::symbol, &F::body_hash, &F::start_line, &F::end_line, &F::token_count};
}
}  // namespace tarnwick::body_fingerprint

namespace tarnwick::thin_wrapper {
constexpr auto binary_fields(const ThinWrapperDef*) {
  using F = ThinWrapperDef;
  return std::tuple{&F::symbol, &F::target, &F::start_line, &F::end_line, &F::body_token_count};
}
}  // namespace tarnwick::thin_wrapper

namespace tarnwick::comment_fingerprint {
// documents_public is filled in last, once the exported names are known. Storing it spares a
// reader the lookup, but it goes stale if the exports are changed on their own.
constexpr auto binary_fields(const CommentFingerprint*) {
  using F = CommentFingerprint;
  return std::tuple{&F::symbol, &F::comment_hash, &F::start_line, &F::end_line, &F::richness, &F::documents_public};
}
constexpr auto binary_fields(const CommentFingerprintResult*) {
  return std::tuple{&CommentFingerprintResult::fingerprints};
}
}  // namespace tarnwick::comment_fingerprint

namespace tarnwick::doc_comment {
// An empty tuple still counts as a list. These four types have nothing to store, so only the type
// itself tells them apart, and whatever holds one has to record which it is; Tag adds a text.
constexpr auto binary_fields(const Safety*) { return std::tuple{}; }
constexpr auto binary_fields(const Todo*) { return std::tuple{}; }
constexpr auto binary_fields(const Hack*) { return std::tuple{}; }
constexpr auto binary_fields(const Allow*) { return std::tuple{}; }
constexpr auto binary_fields(const Tag*) { return std::tuple{&Tag::text}; }
constexpr auto binary_fields(const DocAnnotation*) { return std::tuple{&DocAnnotation::content, &DocAnnotation::kind}; }
constexpr auto binary_fields(const LinkedDocComment*) {
  using F = LinkedDocComment;
  return std::tuple{&F::text, &F::annotations, &F::symbol_name, &F::line, &F::symbol_kind};
}
}  // namespace tarnwick::doc_comment

namespace tarnwick::syntax {
// Positions are lines and columns without byte offsets, unlike the span records, so finding the
// place in the source again means counting lines.
constexpr auto binary_fields(const SyntaxErrorSpan*) {
  using F = SyntaxErrorSpan;
  return std::tuple{&F::text, &F::start_line, &F::start_column, &F::end_line, &F::end_column, &F::missing};
}
}  // namespace tarnwick::syntax

namespace tarnwick::facts {
// Neither the path, the extension nor the source text is in this list, so whoever keeps a bundle
// must store beside it what it belongs to. The order is not the order of filling: doc_comments
// comes after comment_fingerprints although the fingerprints are derived from it.
constexpr auto binary_fields(const Facts*) {
  using F = Facts;
  return std::tuple{&F::fingerprint,       &F::functions,         &F::declarations,    &F::types,
                    &F::statics,           &F::calls,             &F::field_accesses,  &F::effect_calls,
                    &F::error_handling,    &F::control_flow,      &F::max_nesting_depth, &F::cognitive_complexity,
                    &F::concurrency,       &F::activation,        &F::guards,          &F::body_fingerprints,
                    &F::thin_wrappers,     &F::comment_fingerprints, &F::doc_comments, &F::syntax_errors,
                    &F::rust_test_spans};
}
}  // namespace tarnwick::facts

namespace tarnwick::taxonomy {
// The byte range and the name position are kept with the name, so two functions of the same name
// in one file can still be told apart.
constexpr auto binary_fields(const FunctionSemanticBadges*) {
  using F = FunctionSemanticBadges;
  return std::tuple{&F::name,     &F::start_byte, &F::end_byte,  &F::start_line, &F::end_line,
                    &F::name_line, &F::name_column, &F::behaviors, &F::coupling, &F::surface};
}
// Behaviors, coupling and surface occur both here for the whole and in each entry of functions,
// and the two levels are stored independently.
constexpr auto binary_fields(const SemanticBadges*) {
  using F = SemanticBadges;
  return std::tuple{&F::roles, &F::domain, &F::mechanisms, &F::behaviors, &F::coupling, &F::surface, &F::functions};
}
}  // namespace tarnwick::taxonomy

// The rules are kept to be compared with a later run's, never evaluated: a domain
// rule's compiled pattern is not kept.
namespace tarnwick::taxonomy::rules {
constexpr auto binary_fields(const RoleRule*) {
  using F = RoleRule;
  return std::tuple{&F::name,     &F::exports_contain, &F::param_type_contains, &F::annotation_contains,
                    &F::priority, &F::specificity};
}
constexpr auto binary_fields(const DomainRule*) {
  using F = DomainRule;
  // Skipped names the compiled member without storing it, so the list still accounts for every
  // member. A change of pattern between runs shows through string_pattern, and a rule read back
  // cannot be used for matching as it is.
  return std::tuple{&F::name, &F::string_pattern, &F::priority, &F::specificity,
                    base::binary_form::Skipped<&F::compiled>{}};
}
constexpr auto binary_fields(const MechanismRule*) {
  using F = MechanismRule;
  return std::tuple{&F::name, &F::import_prefix, &F::priority, &F::specificity};
}
// The three kinds of rule stay in separate lists, and each of them carries its own priority and
// specificity.
constexpr auto binary_fields(const Taxonomy*) {
  return std::tuple{&Taxonomy::roles, &Taxonomy::domains, &Taxonomy::mechanisms};
}
}  // namespace tarnwick::taxonomy::rules
