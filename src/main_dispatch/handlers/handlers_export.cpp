// `export-architecture`: the governance overlay over a verified architecture bundle.

#include <fmt/format.h>

#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/main_dispatch/handlers/handlers_admin.hpp"
#include "src/model/architecture_export.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers {

namespace fs = std::filesystem;

// Loads the workspace, renders the overlay in full and only then writes it, so a rendering error
// is returned before the write step is reached. The freshness report is gathered into one string
// and printed after the write has succeeded.
HandlerExit run_export_architecture(const fs::path& root, const fs::path& morvex_bundle, const fs::path& out_dir) {
  namespace ae = model::architecture_export;
  auto ws = model::workspace::Workspace::load_with_recorded_timestamps(root);
  if (!ws.ok()) {
    fail(ws.error());
    entry::exit_now(1);
  }
  auto repo_root = model::git_remote::runtime::find_repo_root(root);
  // Not finding a repository is no error; the project root then serves as the base.
  const fs::path base = repo_root.ok() ? *repo_root : root;
  // Relative paths are resolved against the base, not the current directory. With the project in
  // /r/app inside repository /r, a bundle given as `docs/arch` becomes /r/docs/arch; an absolute
  // path is used as it is.
  const fs::path bundle = morvex_bundle.is_absolute() ? morvex_bundle : base / morvex_bundle;
  const fs::path out = out_dir.is_absolute() ? out_dir : base / out_dir;
  auto overlay = ae::render_architecture_export(base, bundle, out, *ws);
  if (!overlay.ok()) return fail(overlay.error());
  auto written = ae::write_architecture_export(out, *overlay);
  if (!written.ok()) return fail(written.error());

  // This reference, like `d` below, points into `overlay`, which must stay alive until the text is
  // complete.
  const auto& f = overlay->enrichment.freshness;
  // An empty source commit is spelled out as unknown, so the line never shows blank parentheses.
  std::string text = fmt::format(
      "Wrote {} page(s) to {} (source commit: {})\n", written->size(), out.string(),
      overlay->source_commit.empty() ? std::string("unknown \u2014 no git history at index generation")
                                     : overlay->source_commit);
  text += "Freshness \u2014 three independent dimensions (DEC-127):\n";
  text += fmt::format(
      "  Projection [{}]: {} ({} file(s) checked, {} stale) \u2014 source/config changes stale only this; "
      "regenerate with `{}`\n",
      f.projection.owner, f.projection.status, f.projection.checked_files, f.projection.stale_files,
      f.projection.regenerate_with);
  const auto& d = f.authored_documentation;
  text += fmt::format(
      "  Authored documentation [{}]: {} ({} fresh, {} verified, {} stale, {} unavailable, {} unsupported) \u2014 "
      "a documentation-health fact, not projection staleness\n",
      d.owner, d.status, d.fresh, d.verified, d.stale, d.unavailable, d.unsupported);
  // The store revision is optional; without one the line reads "(unavailable)" and the export
  // still counts as successful.
  text += fmt::format(
      "  Enrichment [{}]: store revision {} \u2014 store changes stale only this overlay; regenerate with `{}`\n",
      f.enrichment.owner, f.enrichment.store_revision.value_or("(unavailable)"), f.enrichment.regenerate_with);
  entry::print_out(text);
  return 0;
}

}  // namespace olvet::main_dispatch::handlers
