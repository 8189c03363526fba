/*
 * Checks how text is delivered to a file, to standard output and to the X clipboard, against a
 * real `xclip` on a private Xvfb display. `emit` writes the file first, and a failure there stops
 * the delivery, while a clipboard failure is only noted in the outcome. Tests plant a marker on
 * the clipboard beforehand, so an unwanted copy is noticed. Behaviour that depends on the copying
 * process ending, or on its signal handling, is tested by starting this test program again as a
 * child.
 */
#include "morvex/src/clipboard.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "morvex/src/commands/callers_cmd.hpp"
#include "morvex/src/temp_repo.hpp"
#include "tests/base/src/child_test.hpp"
#include "morvex/xvfb.hpp"
#include "toolhost/src/capture.hpp"

namespace {

namespace fs = std::filesystem;
using morvex::clipboard::DeliveryOptions;
using morvex::clipboard::DeliveryOutcome;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;
using morvex_test::Xvfb;

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What `emit` printed, with its result.
struct Emitted {
  // Starts as a success, so if the capture never ran its body, only the expectation in
  // `emit_captured` reports it.
  base::Result<DeliveryOutcome> result = DeliveryOutcome{};
  std::string printed;
};

Emitted emit_captured(std::string_view text, const DeliveryOptions& options) {
  Emitted out;
  // The body returns ok even when `emit` fails. The failure travels in `out.result`, and whatever
  // was printed before it can still be checked.
  auto captured = toolhost::capture::capture_stdout("/", [&] {
    out.result = morvex::clipboard::emit(text, options);
    return base::ok();
  });
  EXPECT_TRUE(captured.ok());
  if (captured.ok()) out.printed = captured->text;
  return out;
}

// The X display `emit` sees: the running Xvfb, no DISPLAY at all, or a display number that nothing
// serves.
enum class Screen { Display, NoDisplay, MissingDisplay };

TEST(Clipboard, EmitDeliversByItsOptionsAndNeverFailsOnTheClipboard) {
  Xvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
  TempRepo dir;
  const fs::path file = dir.root / "out.md";
  const std::string small = "map text ✓\n";
  // One MiB is far more than a Linux pipe holds by default, so the copy works only if the
  // clipboard client keeps reading.
  const std::string large(1024 * 1024, 'm');
  const std::string no_display = "Failed to access clipboard: no X display (DISPLAY is not set)";
  const std::string missing = "Failed to access clipboard: Error: Can't open display: :987";

  struct Row {
    const char* name;
    DeliveryOptions options;
    Screen screen;
    const std::string* text;
    DeliveryOutcome outcome;
    bool printed;
    bool on_clipboard;
  };
  const DeliveryOptions to_stdout{{}, true, false, false};
  const DeliveryOptions to_file{file, false, false, false};
  const DeliveryOptions to_both{file, true, false, false};
  // The last flag asks for the clipboard. The third is set only here, and this is the delivery
  // whose text falls back to standard output when the copy fails.
  const DeliveryOptions to_clipboard{{}, false, true, true};
  const DeliveryOptions analyze{file, true, false, true};
  const DeliveryOptions analyze_no_clipboard{file, true, false, false};
  // In the expected outcome come the file written, the clipboard error, whether the text was
  // printed and whether it was copied. A failed copy with a fallback therefore reads as an error
  // text, then true, then false.
  const Row rows[] = {
      {"stdout", to_stdout, Screen::Display, &small, {{}, {}, true, false}, true, false},
      {"file", to_file, Screen::Display, &small, {file, {}, false, false}, false, false},
      {"file and stdout", to_both, Screen::NoDisplay, &small, {file, {}, true, false}, true, false},
      {"clipboard", to_clipboard, Screen::Display, &small, {{}, {}, false, true}, false, true},
      {"clipboard, 1 MB", to_clipboard, Screen::Display, &large, {{}, {}, false, true}, false, true},
      {"clipboard without a display", to_clipboard, Screen::NoDisplay, &small, {{}, no_display, true, false}, true,
       false},
      {"clipboard on a missing display, 1 MB", to_clipboard, Screen::MissingDisplay, &large,
       {{}, missing, true, false}, true, false},
      {"analyze", analyze, Screen::Display, &small, {file, {}, true, true}, true, true},
      // No second copy on standard output when the clipboard fails.
      {"analyze without a display", analyze, Screen::NoDisplay, &small, {file, no_display, true, false}, true, false},
      {"analyze --no-clipboard", analyze_no_clipboard, Screen::Display, &small, {file, {}, true, false}, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The file is shared by all rows, so it has to go first or the existence check would see the
    // one from the row before.
    fs::remove(file);
    // A marker that only a copy can replace.
    {
      // The marker is always placed on the running display, even for rows whose own delivery runs
      // without one; the guard ends before the row sets its own DISPLAY.
      EnvGuard display("DISPLAY", xvfb.display().c_str());
      ASSERT_TRUE(morvex::clipboard::copy("marker").ok());
    }
    ASSERT_EQ(xvfb.clipboard_once("marker"), "marker");
    Emitted emitted;
    {
      EnvGuard display("DISPLAY", row.screen == Screen::Display       ? xvfb.display().c_str()
                                  : row.screen == Screen::NoDisplay ? nullptr
                                                                    : ":987");
      emitted = emit_captured(*row.text, row.options);
    }
    ASSERT_TRUE(emitted.result.ok()) << emitted.result.message();
    EXPECT_EQ(*emitted.result, row.outcome);
    // The message gives only the size, so a failed row does not print a megabyte of text.
    EXPECT_TRUE(emitted.printed == (row.printed ? *row.text : std::string())) << emitted.printed.size();
    EXPECT_EQ(fs::exists(file), row.outcome.written_to.has_value());
    if (row.outcome.written_to) {
      EXPECT_TRUE(file_text(file) == *row.text);
    }
    // A row that should not copy must leave the marker in place.
    const std::string want = row.on_clipboard ? *row.text : std::string("marker");
    EXPECT_TRUE(xvfb.clipboard_once(want) == want);
  }
}

TEST(Clipboard, AFileThatCannotBeWrittenStopsEverythingAndDevicesStayDevices) {
  Xvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty());
  EnvGuard display("DISPLAY", xvfb.display().c_str());
  ASSERT_TRUE(morvex::clipboard::copy("marker").ok());
  ASSERT_EQ(xvfb.clipboard_once("marker"), "marker");
  TempRepo dir;
  const fs::path missing = dir.root / "no" / "such" / "dir" / "out.md";
  // Every delivery is asked for, yet nothing may be printed or copied, because the file fails
  // first.
  Emitted emitted = emit_captured("text", DeliveryOptions{missing, true, true, true});
  ASSERT_FALSE(emitted.result.ok());
  // `rfind` with position 0 tests for a prefix; the system's reason after the colon is left open.
  EXPECT_EQ(emitted.result.message().rfind("Failed to write " + missing.string() + ": ", 0), 0u)
      << emitted.result.message();
  EXPECT_EQ(emitted.printed, "");
  EXPECT_EQ(xvfb.xclip_output(), "marker");

  emitted = emit_captured("to the device", DeliveryOptions{fs::path("/dev/null"), false, false, false});
  ASSERT_TRUE(emitted.result.ok());
  struct stat st{};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  // Writing by replacing the target with a new file would turn the device into a regular file.
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  // A link keeps pointing at the file it names, which gets the text.
  dir.write("real.md", "old");
  fs::create_symlink(dir.root / "real.md", dir.root / "link.md");
  emitted = emit_captured("new", DeliveryOptions{dir.root / "link.md", false, false, false});
  ASSERT_TRUE(emitted.result.ok());
  EXPECT_TRUE(fs::is_symlink(dir.root / "link.md"));
  EXPECT_EQ(file_text(dir.root / "real.md"), "new");
}

// Copies OLVET_CLIPBOARD_TEXT (or, with OLVET_CLIPBOARD_MIB set, that many MiB of 'z')
// and prints what the copy said, with SIGPIPE at its default action as in the program.
TEST(ClipboardChild, Copies) {
  if (!base_test::started_as_child()) GTEST_SKIP() << "only as the child of the tests below";
  ::signal(SIGPIPE, SIG_DFL);
  const std::string mib = base_test::child_parameter("OLVET_CLIPBOARD_MIB");
  const std::string text = mib.empty() ? base_test::child_parameter("OLVET_CLIPBOARD_TEXT")
                                       : std::string(std::stoul(mib) * 1024 * 1024, 'z');
  // With the default action, a write to a pipe whose reader is gone would kill this process before
  // it could report, and the parent would see the signal.
  const base::Status s = morvex::clipboard::copy(text);
  std::printf("copied: %s\n", s.ok() ? "ok" : s.message().c_str());
  std::fflush(stdout);
}

// What the child above said of its copy, or how it ended.
std::string copy_in_a_child(const std::string& display, const std::string& text, const std::string& mib = "") {
  auto child = base_test::child_test("ClipboardChild.Copies");
  child.set_env("DISPLAY", display).set_env("OLVET_CLIPBOARD_TEXT", text);
  if (!mib.empty()) child.set_env("OLVET_CLIPBOARD_MIB", mib);
  const auto outcome = base::process::run(child);
  const auto* finished = std::get_if<base::process::Finished>(&outcome);
  if (finished == nullptr) return "the child did not run";
  // Without an exit code the child was ended by a signal, which gets a text of its own so it
  // cannot be taken for a copy error.
  if (!finished->exit_code()) return "ended by signal " + std::to_string(WTERMSIG(finished->wait_status));
  const std::size_t at = finished->out.find("copied: ");
  if (!finished->success() || at == std::string::npos) return finished->out + finished->err;
  // 8 is the length of "copied: ". For "copied: ok" starting at 0 the newline is at 10, so 10 - 0
  // - 8 = 2 characters remain, "ok". The search is needed because the test framework prints around
  // that line.
  return finished->out.substr(at + 8, finished->out.find('\n', at) - at - 8);
}

// `run` returns after the child has ended, so the text read here must be served by something that
// outlived it.
TEST(Clipboard, TheContentOutlivesTheProcessThatCopiedIt) {
  Xvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty());
  ASSERT_EQ(copy_in_a_child(xvfb.display(), "from a process that is gone\n"), "ok");
  EXPECT_EQ(xvfb.clipboard_once("from a process that is gone\n"), "from a process that is gone\n");
}

// 4 MiB cannot fit into the pipe, so the copy is still writing when its reader disappears. The
// expected result is the client's own error message, not "ended by signal".
TEST(Clipboard, AClipboardClientThatStopsReadingIsAFailureNotASignal) {
  // xclip exits before it reads.
  EXPECT_EQ(copy_in_a_child(":987", "", "4"), "Failed to access clipboard: Error: Can't open display: :987");
}

TEST(Clipboard, XclipIsFoundOnAbsolutePathEntriesOnly) {
  TempRepo dir;
  dir.write("bin/xclip", "#!/bin/sh\n");
  dir.write("plain/xclip", "not executable");
  ::chmod((dir.root / "bin/xclip").c_str(), 0755);
  fs::create_directories(dir.root / "dir/xclip");
  const std::string bin = (dir.root / "bin").string();
  struct Row {
    std::string path;
    std::optional<fs::path> found;
  };
  // The second row passes over a file that is not executable and a directory named `xclip` before
  // it reaches the real match; neither ends the search.
  const Row rows[] = {
      {bin, dir.root / "bin/xclip"},
      {(dir.root / "plain").string() + ":" + (dir.root / "dir").string() + ":" + bin, dir.root / "bin/xclip"},
      // Relative and empty entries name the working directory: never searched.
      {"bin::.", std::nullopt},
      {"", std::nullopt},
  };
  const fs::path cwd = fs::current_path();
  // From here a relative `bin` does lead to an executable `xclip`, so the rows with relative
  // entries would find it if such entries were searched.
  fs::current_path(dir.root);
  for (const Row& row : rows) {
    EnvGuard path("PATH", row.path.c_str());
    EXPECT_EQ(morvex::commands::callers_cmd::find_on_path({"xclip"}), row.found) << row.path;
  }
  {
    EnvGuard path("PATH", nullptr);
    EXPECT_EQ(morvex::commands::callers_cmd::find_on_path({"xclip"}), std::nullopt);
  }
  {
    EnvGuard path("PATH", "bin");
    // A display is set so that the missing program, not a missing display, is the reason reported.
    EnvGuard display("DISPLAY", ":0");
    EXPECT_EQ(morvex::clipboard::copy("x").message(),
              "Failed to access clipboard: xclip was not found on PATH (install the xclip package)");
  }
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  fs::current_path(cwd);
}

TEST(Clipboard, ChatPayload) {
  // A newline follows the first part even if it already ends in one, so "A\n" and "B" are
  // separated by an empty line. An empty second part adds no further newline.
  EXPECT_EQ(morvex::clipboard::build_chat_payload("A", "B"), "A\nB\n");
  EXPECT_EQ(morvex::clipboard::build_chat_payload("A\n", "B"), "A\n\nB\n");
  EXPECT_EQ(morvex::clipboard::build_chat_payload("A", ""), "A\n");
  EXPECT_EQ(morvex::clipboard::build_chat_payload("", ""), "\n");
}

}  // namespace
