// C and C++ files: role, tags, description and layer by the path and text rules, with
// the fixed sentences checked against their table.

#include "morvex/src/cpp_inference.hpp"

#include <gtest/gtest.h>

#include "morvex/src/cpp_inference/summary.hpp"

namespace cpp = morvex::cpp_inference;
using morvex::types::BehaviorTag;
using morvex::types::FileRole;
using morvex::types::SurfaceTag;
using B = BehaviorTag;
using S = SurfaceTag;

namespace {

// Most tests here feed a made-up path and a short text through meta, which puts "/repo/" before
// the path to form the absolute one. If no metadata comes back, meta records a failure and returns
// a default-constructed value, so the rest of the test still runs. The tables then compare role,
// tags and the whole sentence exactly, so a changed word or tag order in the inference code fails
// here. Refused paths, the sentence builder, name splitting and layers are tested by calling those
// functions directly.
cpp::CppFileMetadata meta(const char* path, std::string_view source, std::optional<std::string> paired = {}) {
  auto m = cpp::infer_metadata(path, std::string("/repo/") + path, source, paired);
  EXPECT_TRUE(m.has_value()) << path;
  return m.value_or(cpp::CppFileMetadata{});
}

}  // namespace

// The extension is matched with its case, so "a.C" and "a.CPP" are refused, and just the last one
// counts, so "a.hpp.bak" is no header.
TEST(CppInference, OnlyCAndCppFiles) {
  for (const char* path : {"a.rs", "a.C", "a.CPP", "a", "a.hpp.bak", "a.m"}) {
    // The text is valid C++, so a refusal can come from the path alone.
    EXPECT_FALSE(cpp::infer_metadata(path, path, "class X {};", std::nullopt)) << path;
    // The layer lookup must refuse the same paths as the metadata lookup, or a file could get a
    // layer without a role.
    EXPECT_FALSE(cpp::infer_layer(path, path)) << path;
  }
}

TEST(CppInference, BuildOnlyFiles) {
  for (const auto& [path, sentence] : std::vector<std::pair<const char*, const char*>>{
           {"res/resource.h", "Build-only resource definitions for Windows UI assets."},
           {"src/stdafx.h", "Build-only precompiled-header support."},
           {"src/PCH.h", "Build-only precompiled-header support."},
           {"src/precompiled.hpp", "Build-only precompiled-header support."},
       }) {
    // The text names Windows drawing calls on purpose: the empty tag lists below show that the
    // text adds nothing once the path marks a file as build-only.
    const auto m = meta(path, "#include <windows.h>\nSetWindowText(DrawText);\n");
    EXPECT_EQ(m.role, FileRole::BuildOnly) << path;
    EXPECT_EQ(m.description, sentence) << path;
    EXPECT_TRUE(m.behavior_tags.empty() && m.surface_tags.empty()) << path;
    EXPECT_EQ(cpp::infer_layer(path, path), 2) << path;
  }
}

TEST(CppInference, RolesTagsAndDescriptions) {
  // Tags are compared as ordered lists, so a row must give them in the order the inference emits
  // them, as in Filesystem, CppNtfs, CppWin32 for src/volume.cpp.
  struct Case {
    const char* path;
    const char* source;
    FileRole role;
    std::vector<BehaviorTag> behaviors;
    std::vector<SurfaceTag> surfaces;
    const char* description;
  } cases[] = {
      // The names of one desktop program's files mean nothing in another project.
      {"src/ziroruzori.cpp", "int x;\n", FileRole::Utility, {}, {}, "Supports Ziroruzori helpers."},
      {"src/app.cpp", "int x;\n", FileRole::Utility, {}, {}, "Supports App helpers."},
      {"src/winmain_entry.cpp", "int x;\n", FileRole::Bootstrap, {}, {}, "Bootstraps Winmain Entry."},
      // views/: role view, then rendering because "CDC" adds the GDI surface.
      {"views/graph_view.cpp",
       "void f(CDC* dc) {}\n",
       FileRole::Rendering,
       {B::Renders},
       {S::CppGdi, S::CppView},
       "Renders F visuals and handles render-path bugs in paint/update flows."},
      // OnDraw makes it rendering by rule 3; the folder adds only the view surface.
      {"views/plot.cpp",
       "void CPlot::OnDraw() {}\n",
       FileRole::Rendering,
       {B::Renders},
       {S::CppView},
       "Renders Plot visuals and handles render-path bugs."},
      {"src/scandoc.cpp", "int x;\n", FileRole::Utility, {}, {}, "Supports Scandoc helpers."},
      {"src/doc.cpp",
       "void f() { UpdateAllViews(); }\n",
       FileRole::Controller,
       {B::OwnsState, B::Mutates},
       {S::CppDocument},
       "Coordinates F behavior and owns core state."},
      {"src/itemcache.cpp", "int x;\n", FileRole::Utility, {}, {}, "Supports Itemcache helpers."},
      {"src/list.h", "class ItemList {};\n", FileRole::Model, {B::OwnsState}, {}, "Owns Item List state."},
      {"src/settings.cpp", "class Settings {};\n", FileRole::Utility, {B::Mutates}, {}, "Supports Settings helpers."},
      {"src/images.cpp", "void f() { LoadImage(); }\n", FileRole::Utility, {B::Persists}, {}, "Supports F helpers."},
      {"src/plain.c", "int add(int a, int b) { return a + b; }\n", FileRole::Utility, {}, {}, "Supports Add helpers."},
      {"src/empty.c", "\n", FileRole::Utility, {}, {}, "Supports Empty helpers."},
      {"src/finderntfs.cpp", "int x;\n", FileRole::Utility, {}, {}, "Supports Finderntfs helpers."},
      {"src/volume.cpp",
       "void v() { DeviceIoControl(h, FSCTL_X); }\n",
       FileRole::OsIntegration,
       {},
       {S::Filesystem, S::CppNtfs, S::CppWin32},
       "Bridges V to OS-facing APIs across NTFS interactions."},
      {"src/watch.cpp",
       "void w() { ReadDirectoryChangesW(h); }\n",
       FileRole::OsIntegration,
       {B::Observes},
       {S::Filesystem, S::CppWin32},
       "Bridges W to OS-facing APIs across filesystem interactions."},
      {"src/mainframe.cpp",
       "void f() { RecalcLayout(); }\n",
       FileRole::Utility,
       {B::Mutates},
       {S::CppFrame},
       "Supports F helpers in the main window path."},
      {"dialogs/about.cpp",
       "void f() { OnOK(); }\n",
       FileRole::Dialog,
       {B::Renders},
       {S::CppDialog},
       "Drives F dialog interactions and handles render-path bugs in dialog flows."},
      {"src/menu.cpp",
       "BEGIN_MESSAGE_MAP ON_COMMAND(ID_X, OnX)\n",
       FileRole::Controller,
       {B::Dispatches},
       {},
       "Coordinates Menu behavior and routes command flow."},
      {"src/clip.cpp",
       "void c() { OpenClipboard(0); }\n",
       FileRole::Utility,
       {},
       {S::Clipboard, S::CppWin32},
       "Supports C helpers."},
      {"src/shell.cpp",
       "void s() { ShellExecute(0); }\n",
       FileRole::Utility,
       {},
       {S::Shell, S::CppWin32},
       "Supports S helpers."},
      {"src/worker.cpp",
       "void w() { std::thread t; std::mutex m; }\n",
       FileRole::Utility,
       {B::SpawnsWorker, B::SyncPrimitives},
       {},
       "Supports Worker helpers."},
      {"src/localization.cpp", "int x;\n", FileRole::Config, {}, {}, "Configures Localization."},
      {"controls/tree.cpp", "int x;\n", FileRole::Utility, {}, {S::CppControl}, "Supports Tree helpers."},
  };
  // The checks are non-fatal and print the path, so one run reports every failing row.
  for (const Case& c : cases) {
    // No paired name is passed, so the name in a sentence comes from the text or the file stem:
    // f() in src/doc.cpp gives "F", while "int x;" in src/itemcache.cpp leaves the stem,
    // "Itemcache".
    const auto m = meta(c.path, c.source);
    EXPECT_EQ(m.role, c.role) << c.path;
    EXPECT_EQ(m.behavior_tags, c.behaviors) << c.path;
    EXPECT_EQ(m.surface_tags, c.surfaces) << c.path;
    EXPECT_EQ(m.description, c.description) << c.path;
  }
}

// A source file implements the class its header declares: its own types are its helpers.
TEST(CppInference, DisplayNameComesFromPairThenSymbolThenStem) {
  // The paired name wins over a class in the text, and is split at its inner capital: "FromHeader"
  // becomes "From Header".
  EXPECT_EQ(meta("src/widget.cpp", "class WidgetPane {};\n", "FromHeader").description,
            "Supports From Header helpers.");
  // Without a pair the class in the text beats the stem, which would have given "Widget".
  EXPECT_EQ(meta("src/widget.cpp", "class WidgetPane {};\n").description, "Supports Widget Pane helpers.");
  EXPECT_EQ(meta("src/widget.cpp", "\n", "FromHeader").description, "Supports From Header helpers.");
  // With neither pair nor symbol the stem is used, split at its underscores.
  EXPECT_EQ(meta("src/dir_stat_doc_x.cpp", "\n").description, "Supports Dir Stat Doc X helpers.");
  EXPECT_EQ(cpp::display_name("dir_stat_doc"), "Dir Stat Doc");
  // A run of capitals is one word up to the capital that starts the next: XMLParser splits into
  // XML and Parser, and each word keeps just its first capital.
  EXPECT_EQ(cpp::display_name("XMLParser"), "Xml Parser");
  // Separators alone leave no words, so the input comes back unchanged instead of as an empty
  // name.
  EXPECT_EQ(cpp::display_name("___"), "___");
  EXPECT_EQ(cpp::display_name(""), "");
}

// Calls the sentence builder directly, so role and tags are given and not inferred. The last check
// passes three behaviors and five surfaces, yet the sentence takes one phrase from each list,
// "owns core state" and "across NTFS interactions". Both belong to the last tag listed, so a fixed
// ranking decides and not the order of the arguments.
TEST(CppInference, HeadsMiddlesAndSuffixes) {
  namespace summary = cpp::summary;
  // No path earns a sentence of its own: one desktop program's file names (finder,
  // mainframe, treemap, an "item" anywhere) describe every other project wrongly.
  for (const char* path : {"a/finderntfs.cpp", "a/finder.cpp", "a/dirstatdoc.cpp", "a/mydoc.h", "a/mainframe.cpp",
                           "a/item.cpp", "src/line_item.cc", "a/treemap.cpp", "a/localization.cpp"}) {
    // The role is fixed to Utility, so the path is the one thing that varies and any difference in
    // the sentence would come from it.
    EXPECT_EQ(summary::build_description("N", path, FileRole::Utility, {}, {}), "Supports N helpers.") << path;
  }
  // Each role has its own opening phrase. The tag lists are left empty so that no middle or suffix
  // hides it.
  const std::pair<FileRole, const char*> heads[] = {
      {FileRole::Model, "Owns N state."},
      {FileRole::Controller, "Coordinates N behavior."},
      {FileRole::Rendering, "Renders N visuals."},
      {FileRole::View, "Presents N UI state."},
      {FileRole::Dialog, "Drives N dialog interactions."},
      {FileRole::Config, "Configures N."},
      {FileRole::OsIntegration, "Bridges N to OS-facing APIs."},
      {FileRole::Utility, "Supports N helpers."},
      {FileRole::Bootstrap, "Bootstraps N."},
      {FileRole::BuildOnly, "Build-only precompiled-header support.."},
  };
  for (const auto& [role, sentence] : heads)
    EXPECT_EQ(summary::build_description("N", "a/x.cpp", role, {}, {}), sentence);
  // The first middle and the first suffix that apply.
  EXPECT_EQ(summary::build_description("N", "a/x.cpp", FileRole::Utility, {B::Dispatches, B::Renders, B::OwnsState},
                                       {S::CppGdi, S::CppDialog, S::CppFrame, S::Filesystem, S::CppNtfs}),
            "Supports N helpers and owns core state across NTFS interactions.");
}

TEST(CppInference, Layers) {
  // Folders such as pages, views, controls and dialogs give layer 3, support code such as helpers,
  // res and localization gives 2, and the remaining rows fall to 1. The folder must match as a
  // whole: src/pages/setup.cpp is 3 but src/mypages/setup.cpp is 1.
  struct Case {
    const char* path;
    std::uint8_t layer;
  } cases[] = {
      {"src/stdafx.h", 2},       {"src/pages/setup.cpp", 3}, {"src/mypages/setup.cpp", 1}, {"views/a.cpp", 3},
      {"a/controls/b.h", 3},     {"dialogs/x.cpp", 3},       {"src/mainframe.cpp", 1},     {"src/helpers/x.cpp", 2},
      {"res/icons.h", 2},        {"src/strhelper.cpp", 2},   {"src/localization.c", 2},    {"src/finder.cpp", 1},
      {"src/itemlist.h", 1},     {"src/options.cpp", 1},     {"src/scandoc.cpp", 1},       {"src/app.cpp", 1},
      {"src/ziroruzori.cpp", 1}, {"src/engine.cc", 1},       {"include/widget.h", 1},
  };
  // The same relative string serves for both path arguments, so the expected layers hold without
  // an absolute prefix.
  for (const Case& c : cases) EXPECT_EQ(cpp::infer_layer(c.path, c.path), c.layer) << c.path;
  EXPECT_TRUE(cpp::contains_any_path_segment("a/views/b", {"views"}));
  // One matching name in the list is enough, and a segment at the very start of the path counts
  // too.
  EXPECT_TRUE(cpp::contains_any_path_segment("views/b", {"x", "views"}));
  // A segment that merely ends in the name is no match.
  EXPECT_FALSE(cpp::contains_any_path_segment("myviews/b", {"views"}));
  // The last component is the file itself, not a folder, so it does not count even when it equals
  // the name.
  EXPECT_FALSE(cpp::contains_any_path_segment("a/views", {"views"}));
}
