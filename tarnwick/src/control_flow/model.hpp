#pragma once
// The control-flow constructs of a file: branches, loops, handlers and jumps.

#include <cstdint>

namespace tarnwick::control_flow::model {

enum class ControlFlowKind : std::uint8_t {
  If = 0,
  ElseIf = 1,
  Else = 2,
  Switch = 3,
  For = 4,
  While = 5,
  Loop = 6,
  TryCatch = 7,
  Return = 8,
  Break = 9,
  Continue = 10,
  Defer = 11,
  Select = 12,
  With = 13,
  Comprehension = 14,
  TryOperator = 15,
  Goto = 16,
};

// Whether the kind puts its children one level deeper.
constexpr bool nests(ControlFlowKind k) {
  switch (k) {
    case ControlFlowKind::If:
    case ControlFlowKind::Switch:
    case ControlFlowKind::For:
    case ControlFlowKind::While:
    case ControlFlowKind::Loop:
    case ControlFlowKind::TryCatch:
    case ControlFlowKind::Select:
    case ControlFlowKind::With:
    case ControlFlowKind::Comprehension: return true;
    default: return false;
  }
}

// The cognitive increment of a node of the kind at the nesting.
constexpr std::uint64_t cognitive_increment(ControlFlowKind k, std::uint64_t nesting) {
  if (nests(k)) return nesting + 1;
  if (k == ControlFlowKind::ElseIf || k == ControlFlowKind::Else) return 1;
  return 0;
}

struct ControlFlowNode {
  ControlFlowKind kind = ControlFlowKind::If;
  std::uint64_t nesting = 0;  // enclosing nesting nodes; 0 at the top level
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;

  friend bool operator==(const ControlFlowNode&, const ControlFlowNode&) = default;
};

}  // namespace tarnwick::control_flow::model
