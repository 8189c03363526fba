#include <string>
#include <utility>

#include "src/main_dispatch/card.hpp"
#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/main_dispatch/handlers/handlers_status.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers::handlers_status {

HandlerExit run_status(const std::filesystem::path& root) {
  // The issues the report reads, in brief, from the store's issue index.
  auto store = model::opened_store::open_store(root);
  if (!store.ok()) {
    handlers::fail(store.error());
    entry::exit_now(1);
  }
  auto ws = status_workspace(*store, root);
  if (!ws.ok()) {
    // Nothing after a failed load may run, the dispatcher's commit included.
    handlers::fail(ws.error());
    entry::exit_now(1);
  }
  const StatusReport report = status_report_with_workspace(root, std::move(*ws));
  entry::print_out(card::render(render_status_card(report)) + "\n");
  return 0;
}

}  // namespace olvet::main_dispatch::handlers::handlers_status
