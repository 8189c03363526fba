#include "src/ui/app/modals.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

#include "base/src/atomic_file.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/context.hpp"

namespace olvet::ui::app::modals {

namespace fs = std::filesystem;
namespace me = model::markdown_export;

namespace {

constexpr SettingsExportSpec kSpecs[] = {
    {"Everything — ZIP", true, "Export everything as readable Markdown", "olvet-export.zip", "ZIP archive", "zip",
     "ZIP export", "Exported everything to {}"},
    {"Everything — folder", false, "Choose where to create the Olvet export folder", "", "", "", "export folder",
     "Exported everything to {}"},
    {"Issues only", true, "Export all issues as readable Markdown", "olvet-issues.md", "Markdown", "md",
     "issues export", "Exported all issues to {}"},
    {"ADRs only", true, "Export all ADRs as readable Markdown", "olvet-adrs.md", "Markdown", "md", "ADR export",
     "Exported all ADRs to {}"},
};

std::string system_message(int error) { return std::error_code(error, std::generic_category()).message(); }

// Without ZIP64 no entry may reach 4 GiB.
constexpr std::uint64_t kZipEntryLimit = std::uint64_t{1} << 32;

// The archive's bytes, built in memory: libzip's own close would write a temporary file
// beside the target and rename it over whatever is there.
base::Result<std::string> zip_bytes(const std::vector<me::ExportFile>& files) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) {
    std::string message = fmt::format("Could not finish the ZIP export: {}", zip_error_strerror(&error));
    zip_error_fini(&error);
    return base::error(std::move(message));
  }
  // Kept past the archive's close, which would otherwise free it with the bytes.
  zip_source_keep(buffer);
  std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keep(buffer, &zip_source_free);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    std::string message = fmt::format("Could not finish the ZIP export: {}", zip_error_strerror(&error));
    zip_error_fini(&error);
    return base::error(std::move(message));
  }
  zip_error_fini(&error);
  const auto fail = [&](std::string message) -> base::Result<std::string> {
    zip_discard(archive);
    return base::error(std::move(message));
  };
  // The earliest time the format holds; libzip turns it into the entry's date through
  // local time, so it is given as local time.
  std::tm earliest{};
  earliest.tm_year = 80;
  earliest.tm_mon = 0;
  earliest.tm_mday = 1;
  earliest.tm_isdst = -1;
  const std::time_t mtime = std::mktime(&earliest);
  std::set<std::string_view> names;
  for (const me::ExportFile& file : files) {
    if (!names.insert(file.name).second) {
      return fail(fmt::format("Could not add a file to the ZIP: Duplicate filename: {}", file.name));
    }
    if (file.contents.size() >= kZipEntryLimit) {
      return fail(fmt::format("Could not write the ZIP export: {}", system_message(EFBIG)));
    }
    zip_source_t* data = zip_source_buffer(archive, file.contents.data(), file.contents.size(), 0);
    if (data == nullptr) return fail(fmt::format("Could not add a file to the ZIP: {}", zip_strerror(archive)));
    const zip_int64_t index = zip_file_add(archive, file.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(data);
      return fail(fmt::format("Could not add a file to the ZIP: {}", zip_strerror(archive)));
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_mtime(archive, entry, mtime, 0) != 0 ||
        zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, std::uint32_t{0100644} << 16) != 0) {
      return fail(fmt::format("Could not add a file to the ZIP: {}", zip_strerror(archive)));
    }
  }
  if (zip_close(archive) != 0) {
    std::string message = fmt::format("Could not finish the ZIP export: {}", zip_strerror(archive));
    zip_discard(archive);
    return base::error(std::move(message));
  }
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(buffer, &stat) != 0 || zip_source_open(buffer) != 0) {
    return base::error(fmt::format("Could not finish the ZIP export: {}", zip_error_strerror(zip_source_error(buffer))));
  }
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  const zip_int64_t read = zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
    return base::error(fmt::format("Could not finish the ZIP export: {}", zip_error_strerror(zip_source_error(buffer))));
  }
  return bytes;
}

// A new file holding `contents`; the errors are the caller's texts.
base::Status write_new_file(const fs::path& path, std::string_view contents) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return base::error(system_message(errno));
  base::Status written = base::atomic_file::write_all(fd, contents);
  if (::close(fd) != 0 && written.ok()) written = base::error(system_message(errno));
  return written;
}

}  // namespace

const SettingsExportSpec& settings_export_spec(SettingsExportKind kind) {
  return kSpecs[static_cast<std::size_t>(kind)];
}

fs::path export_destination(SettingsExportKind kind, const fs::path& chosen) {
  return kind == SettingsExportKind::Folder ? chosen / "olvet-export" : chosen;
}

std::string export_success_text(SettingsExportKind kind, const fs::path& destination) {
  return fmt::format(fmt::runtime(settings_export_spec(kind).success), destination.string());
}

base::Status write_zip_export(const fs::path& destination, const std::vector<me::ExportFile>& files) {
  const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    return base::error(me::create_error("ZIP export", destination, std::error_code(errno, std::generic_category())));
  }
  base::Status outcome;
  auto bytes = zip_bytes(files);
  if (!bytes.ok()) {
    outcome = bytes.error();
  } else if (base::Status w = base::atomic_file::write_all(fd, *bytes); !w.ok()) {
    outcome = base::error(fmt::format("Could not write the ZIP export: {}", w.message()));
  }
  if (::close(fd) != 0 && outcome.ok()) {
    outcome = base::error(fmt::format("Could not write the ZIP export: {}", system_message(errno)));
  }
  if (!outcome.ok()) (void)::unlink(destination.c_str());
  return outcome;
}

base::Status write_folder_export(const fs::path& destination, const std::vector<me::ExportFile>& files) {
  if (::mkdir(destination.c_str(), 0777) != 0) {
    return base::error(me::create_error("export folder", destination, std::error_code(errno, std::generic_category())));
  }
  for (const me::ExportFile& file : files) {
    const fs::path path = destination / file.name;
    base::Status step;
    std::error_code ec;
    if (path.has_parent_path() && path.parent_path() != destination) {
      fs::create_directories(path.parent_path(), ec);
      if (ec) step = base::error(fmt::format("Could not create export folder: {}", ec.message()));
    }
    if (step.ok()) {
      if (base::Status w = write_new_file(path, file.contents); !w.ok()) {
        step = base::error(fmt::format("Could not write {}: {}", path.string(), w.message()));
      }
    }
    if (!step.ok()) {
      fs::remove_all(destination, ec);  // a failed removal changes nothing of the answer
      return step;
    }
  }
  return base::ok();
}

base::Status run_export_task(const ExportRequest& request) {
  if (base::Status inside = me::reject_project_destination(request.project_root, request.destination); !inside.ok()) {
    return inside;
  }
  switch (request.kind) {
    case SettingsExportKind::Issues:
    case SettingsExportKind::Adrs: {
      auto snapshot = model::workspace::Workspace::load_read_only_snapshot(request.project_root);
      if (!snapshot.ok()) return snapshot.error();
      const bool issues = request.kind == SettingsExportKind::Issues;
      const std::string text = issues ? me::issues_markdown(snapshot->workspace) : me::adrs_markdown(snapshot->workspace);
      return me::write_new_contents(request.destination, settings_export_spec(request.kind).label, text);
    }
    case SettingsExportKind::Folder:
    case SettingsExportKind::Zip: {
      auto files = me::build_everything(request.project_root);
      if (!files.ok()) return files.error();
      return request.kind == SettingsExportKind::Zip ? write_zip_export(request.destination, *files)
                                                     : write_folder_export(request.destination, *files);
    }
  }
  return base::ok();
}

void run_model_export(const ui::Task<base::Status>& task, fs::path project_root, fs::path destination,
                      SettingsExportKind kind, std::function<void(base::Status)> done) {
  ExportRequest request{std::move(project_root), std::move(destination), kind};
  task.start([request = std::move(request)] { return run_export_task(request); },
             [done = std::move(done)](std::optional<base::Status> result) {
               done(result ? std::move(*result) : base::Status(base::error(std::string(kExportTaskStopped))));
             });
}

void run_settings_export(const ui::Dialogs& dialogs, const ui::Task<base::Status>& task, fs::path project_root,
                         SettingsExportKind kind, std::function<void(std::optional<ExportOutcome>)> done) {
  const SettingsExportSpec& spec = settings_export_spec(kind);
  auto answered = [task, project_root = std::move(project_root), kind,
                   done](std::optional<fs::path> chosen) mutable {
    if (!chosen) {
      done(std::nullopt);
      return;
    }
    fs::path destination = export_destination(kind, *chosen);
    std::string success = export_success_text(kind, destination);
    run_model_export(task, std::move(project_root), std::move(destination), kind,
                     [done, success = std::move(success)](base::Status status) {
                       done(status.ok() ? ExportOutcome{true, success} : ExportOutcome{false, status.message()});
                     });
  };
  if (spec.save_dialog) {
    if (!dialogs.save_file) return done(std::nullopt);
    dialogs.save_file(std::string(spec.title), std::string(spec.default_name), std::string(spec.filter_name),
                      std::string(spec.filter_extension), std::move(answered));
  } else {
    if (!dialogs.pick_folder) return done(std::nullopt);
    dialogs.pick_folder(std::string(spec.title), std::move(answered));
  }
}

// ----- the settings modal ------------------------------------------------------------------

using model::publish_state::StoreCurrency;
using home::people::V3PersonCard;

const V3PersonCard* settings_shown_person(const std::vector<V3PersonCard>& people,
                                          const std::optional<std::string>& current_person_id) {
  if (current_person_id) {
    for (const V3PersonCard& card : people) {
      if (card.user_id == *current_person_id) return &card;
    }
  }
  for (const V3PersonCard& card : people) {
    if (card.is_you) return &card;
  }
  return nullptr;
}

SettingsStatusRow settings_publication_row(std::uint32_t unpublished_store_commits,
                                           const model::publisher::PublishHealth& health, StoreCurrency currency) {
  using PH = model::publisher::PublishHealth;
  if (unpublished_store_commits > 0) {
    return {"pending", "Waiting to publish",
            "Your changes are safe on this computer and will publish in the background."};
  }
  if (std::holds_alternative<PH::Healthy>(health.value)) {
    if (currency == StoreCurrency::Local) {
      return {"local", "Stored on this computer", "This project has no shared publication destination."};
    }
    return {"ok", "Background publication healthy",
            "Ordinary project changes are reaching the shared project normally."};
  }
  if (std::holds_alternative<PH::Deferred>(health.value)) {
    return {"pending", "Publication waiting", "Reconnect to the shared project; Olvet will retry in the background."};
  }
  return {"attention", "Publication needs attention", "Ask your agent to resolve the conflicting project records."};
}

SettingsStatusRow settings_ownership_row(StoreCurrency currency) {
  switch (currency) {
    case StoreCurrency::Local:
      return {"local", "Available on this computer",
              "Ownership changes are confirmed by this project's local authority."};
    case StoreCurrency::Synced:
      return {"ok", "Available for this shared project",
              "The shared project is current, so ownership changes can be confirmed."};
    case StoreCurrency::Behind:
      return {"attention", "Update required", "Update the project before changing who owns work."};
    case StoreCurrency::Unverified:
      break;
  }
  return {"pending", "Not confirmed yet", "Connect and update the project to confirm ownership changes are available."};
}

std::string_view settings_identity_button(StoreCurrency currency) {
  return currency == StoreCurrency::Local ? "Manage identity" : "Select, create, or link a person";
}

namespace {

struct ExportButton {
  SettingsExportKind kind;
  std::string_view line;
};

constexpr ExportButton kExportButtons[] = {
    {SettingsExportKind::Zip, "One portable .zip file"},
    {SettingsExportKind::Folder, "Readable, unzipped files"},
    {SettingsExportKind::Issues, "All issues in one .md file"},
    {SettingsExportKind::Adrs, "All decisions in one .md file"},
};

ui::Node person_block(ui::Cx& cx, std::optional<std::string> avatar, const std::string& name, std::string line) {
  return ui::h("div")
      .cls("settingsm-person")
      .child(cx.component("HeaderAvatar", "", home::people::HeaderAvatarProps{std::move(avatar), name},
                          &home::people::HeaderAvatar))
      .child(ui::h("div")
                 .cls("settingsm-person-copy")
                 .child(ui::h("div").cls("settingsm-person-name").text_child(name))
                 .child(ui::h("div").cls("settingsm-person-id").text_child(std::move(line))));
}

ui::Node status_line(const SettingsStatusRow& row, std::string label) {
  ui::Node dot = ui::h("span").cls("settingsm-dot");
  dot.cls(row.dot);
  return ui::h("div")
      .cls("settingsm-status")
      .child(std::move(dot))
      .child(ui::h("div")
                 .child(ui::h("div").cls("settingsm-status-label").text_child(std::move(label)))
                 .child(ui::h("div").cls("settingsm-status-detail").text_child(std::string(row.detail))));
}

ui::Node section_head(std::string_view label, std::string_view hint) {
  ui::Node head = ui::h("div").child(ui::h("div").cls("settingsm-label").text_child(std::string(label)));
  if (!hint.empty()) head.child(ui::h("div").cls("settingsm-hint").text_child(std::string(hint)));
  return head;
}

}  // namespace

ui::Node SettingsModal(ui::Cx& cx, const SettingsModalProps& props) {
  const ui::Signal<std::optional<ExportOutcome>> status = cx.state<std::optional<ExportOutcome>>(std::nullopt);
  const ui::Task<base::Status> task = cx.task<base::Status>();
  const ProjectRoot* root = cx.use_context<ProjectRoot>();
  const fs::path project_root = root != nullptr ? root->path : fs::path();
  const ui::Dialogs dialogs = cx.dialogs();
  const ui::Signal<bool> open = props.open;

  ui::Node identity = ui::h("div").cls("settingsm-section").child(
      section_head("Identity", "The durable person this computer acts for."));
  const V3PersonCard* shown = settings_shown_person(props.people, props.current_person_id);
  if (shown != nullptr) {
    identity.child(person_block(cx, shown->avatar, shown->name, "You on this computer · " + shown->user_id));
  } else if (props.store_currency == StoreCurrency::Local) {
    identity.child(person_block(cx, std::nullopt, "You", "Created automatically when you first start work · no onboarding"));
  } else {
    identity.child(ui::h("div")
                       .cls("settingsm-empty")
                       .child(ui::h("strong").text_child("Choose who you are"))
                       .child(ui::h("div").text_child(
                           "Select an existing shared person or create one before starting work.")));
  }
  const ui::Callback<> manage = props.on_manage_identity;
  identity.child(ui::h("button")
                     .cls("settingsm-manage")
                     .text_child(std::string(settings_identity_button(props.store_currency)))
                     .on("click", [manage](const ui::Event&) { manage(); }));

  const SettingsStatusRow publication =
      settings_publication_row(props.unpublished_store_commits, props.publish_health, props.store_currency);
  const SettingsStatusRow ownership = settings_ownership_row(props.store_currency);
  ui::Node durability = ui::h("div")
                            .cls("settingsm-section")
                            .child(section_head("Durability", ""))
                            .child(status_line(publication, std::string(publication.label)))
                            .child(status_line(ownership, "Ownership transitions: " + std::string(ownership.label)));

  ui::Node grid = ui::h("div").cls("settingsm-export-grid");
  for (const ExportButton& b : kExportButtons) {
    const SettingsExportKind kind = b.kind;
    grid.child(ui::h("button")
                   .cls("settingsm-export")
                   .child(ui::h("strong").text_child(std::string(settings_export_spec(kind).button)))
                   .child(ui::h("span").text_child(std::string(b.line)))
                   .on("click", [dialogs, task, project_root, kind, status](const ui::Event&) {
                     run_settings_export(dialogs, task, project_root, kind,
                                         [status](std::optional<ExportOutcome> outcome) { status.set(std::move(outcome)); });
                   }));
  }
  ui::Node exports = ui::h("div")
                         .cls("settingsm-section")
                         .child(section_head("Export", "Take a readable Markdown copy of your work."))
                         .child(std::move(grid));
  if (const std::optional<ExportOutcome>& shown_status = status.get()) {
    exports.child(ui::h("div")
                      .cls(shown_status->ok ? "settingsm-export-status ok" : "settingsm-export-status error")
                      .text_child(shown_status->text));
  }

  return ui::h("div")
      .cls("syncm-scrim")
      .on("click", [open](const ui::Event&) { open.set(false); })
      .child(ui::h("div")
                 .cls("syncm settingsm")
                 .stop("click")
                 .child(ui::h("div")
                            .cls("syncm-head")
                            .child(ui::h("div")
                                       .child(ui::h("div").cls("settingsm-kicker").text_child("OLVET"))
                                       .child(ui::h("div").cls("syncm-title").text_child("Settings")))
                            .child(ui::h("button")
                                       .cls("syncm-x")
                                       .attr("title", "Close settings")
                                       .text_child("×")
                                       .on("click", [open](const ui::Event&) { open.set(false); })))
                 .child(std::move(identity))
                 .child(std::move(durability))
                 .child(std::move(exports))
                 .child(ui::h("div").cls("settingsm-foot").text_child(
                     "Identity is machine-local. Project records remain durable and shared according to the status "
                     "above.")));
}

}  // namespace olvet::ui::app::modals
