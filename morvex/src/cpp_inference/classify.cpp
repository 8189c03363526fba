/*
 * Looks for API and type names in a file's text, and in a few rows for folder names, and turns the
 * hits into answers or tags. The role questions are yes or no, and role_of decides their order;
 * the tag collectors test each row on its own, so one file can gather many tags.
 * collect_surface_tags must fill its set before collect_behavior_tags reads it. Both only insert,
 * and the sets absorb repeats.
 */
#include "morvex/src/cpp_inference/classify.hpp"

#include <string>

#include "base/src/text_match.hpp"

namespace morvex::cpp_inference::classify {

namespace {

using base::text_match::contains;
using base::text_match::contains_any;
using types::BehaviorTag;
using types::SurfaceTag;

bool is_document(std::string_view, std::string_view src) {
  return contains_any(src, {"CDocument", "UpdateAllViews", "Serialize"});
}

}  // namespace

bool is_os_integration(std::string_view, std::string_view src) {
  // A narrower list than the first row of collect_surface_tags: CreateFile alone gives the
  // Filesystem tag but not this role.
  return contains_any(src, {"DeviceIoControl", "ReadDirectoryChangesW", "FindFirstFile", "GetFileAttributesW"});
}

bool is_model(std::string_view, std::string_view src) {
  return contains_any(src, {"struct Item", "class Item", "std::vector<", "std::map<", "std::unordered_map<"});
}

namespace surfaces {

void collect_surface_tags(std::string_view p, std::string_view src, SurfaceSet& out) {
  auto add = [&](std::initializer_list<SurfaceTag> tags) { out.insert(tags); };
  if (contains_any(src, {"DeviceIoControl", "ReadDirectoryChangesW", "FindFirstFile", "GetFileAttributesW",
                         "CreateFile", "std::filesystem"})) {
    add({SurfaceTag::Filesystem, SurfaceTag::CppWin32});
  }
  if (contains_any(src, {"FSCTL_", "NTFS", "DeviceIoControl"})) {
    // Filesystem and CppWin32 are added again here because FSCTL_ or NTFS can occur without a
    // marker of the row above.
    add({SurfaceTag::CppNtfs, SurfaceTag::Filesystem, SurfaceTag::CppWin32});
  }
  if (contains_any(src, {"SHGet", "ShellExecute", "IShell", "CShell"})) add({SurfaceTag::Shell, SurfaceTag::CppWin32});
  if (contains_any(src, {"OpenClipboard", "SetClipboardData", "GetClipboardData"})) {
    add({SurfaceTag::Clipboard, SurfaceTag::CppWin32});
  }
  if (contains_any(src, {"CDC", "BitBlt", "DrawText", "FillSolidRect", "WM_PAINT"})) {
    add({SurfaceTag::CppGdi});
  }
  if (contains_any_path_segment(p, {"controls"}) || contains_any(src, {"CControl", "CTreeCtrl", "CListCtrl"}))
    add({SurfaceTag::CppControl});
  if (contains_any_path_segment(p, {"views"}) || contains_any(src, {"CView", "OnInitialUpdate"}))
    add({SurfaceTag::CppView});
  if (contains_any_path_segment(p, {"dialogs"}) || contains_any(src, {"CDialog", "DoDataExchange"}))
    add({SurfaceTag::CppDialog});
  // A text whose only marker is Serialize counts as a document here, which then makes
  // collect_behavior_tags add OwnsState as well as Persists.
  if (is_document(p, src)) add({SurfaceTag::CppDocument});
  if (contains_any(src, {"CFrameWnd", "RecalcLayout", "OnCreateClient"})) {
    add({SurfaceTag::CppFrame});
  }
}

void collect_behavior_tags(std::string_view, std::string_view src, types::FileRole role, BehaviorSet& out,
                           const SurfaceSet& surfaces) {
  if (role == types::FileRole::Model || surfaces.contains(SurfaceTag::CppDocument)) {
    out.insert(BehaviorTag::OwnsState);
  }
  // These are substrings, so longer names count: SetClipboardData gives Mutates, and OnUpdate
  // gives Mutates here and Observes below.
  if (contains_any(src, {"Set", "Update", "Modify", "Delete", "Remove", "Insert", "RecalcLayout", "OnCommand"})) {
    out.insert(BehaviorTag::Mutates);
  }
  // Surfaces are tested rather than the role, so src/views/winmain.cpp is tagged Renders although
  // its role is Bootstrap.
  if (surfaces.contains(SurfaceTag::CppGdi) || surfaces.contains(SurfaceTag::CppView) ||
      surfaces.contains(SurfaceTag::CppDialog)) {
    out.insert(BehaviorTag::Renders);
  }
  if (contains_any(src, {"ON_COMMAND", "SendMessage", "PostMessage", "switch (message)"})) {
    out.insert(BehaviorTag::Dispatches);
  }
  if (contains_any(src, {"FindFirstFile", "ReadDirectoryChangesW", "OnUpdate", "GetDiskFreeSpaceEx"})) {
    out.insert(BehaviorTag::Observes);
  }
  if (contains_any(src, {"Serialize", "WriteFile", "Save", "Load"})) out.insert(BehaviorTag::Persists);
  if (contains_any(src, {"AfxBeginThread", "CreateThread", "std::thread"})) out.insert(BehaviorTag::SpawnsWorker);
  if (contains_any(src, {"std::mutex", "CCriticalSection", "std::lock_guard"})) out.insert(BehaviorTag::SyncPrimitives);
}

}  // namespace surfaces

}  // namespace morvex::cpp_inference::classify
