// Per-user setup in parts: where the code-map program is found, what its install run
// says, and the report text and exit code for each kind of outcome.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "morvex/src/temp_repo.hpp"
#include "src/mcp/setup.hpp"

namespace {

namespace fs = std::filesystem;
namespace setup = olvet::mcp::setup;
namespace probe = olvet::mcp::probe;

// The ASSERT here returns from this helper only, so the calling test goes on after a failed write.
// The mode is set on each call in both directions: a path that was 0755 for one case becomes 0644
// when the next case rewrites it.
void script(const fs::path& path, const std::string& body, bool executable = true) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(base::atomic_file::write_file_atomic(path, "#!/bin/sh\n" + body).ok());
  ::chmod(path.c_str(), executable ? 0755 : 0644);
}

// find_morvex gets the program's own path and the text of PATH as arguments, with nullptr for an
// unset PATH, so the cases need not touch the real environment.
TEST(SetupMorvex, FoundBesideTheProgramOrInAnAbsolutePathFolder) {
  morvex_test::TempRepo dir;
  const fs::path bin = dir.root / "bin";
  // Neither this program nor its folder exists while the table runs, so every hit there must come
  // from the PATH text. The last check adds a morvex beside it.
  const fs::path self = bin / "olvet";
  script(dir.root / "first/morvex", "exit 0\n");
  script(dir.root / "second/morvex", "exit 0\n");
  // A folder normally has its execute bits set, so a test of permissions alone would accept this
  // one. It takes a check for a regular file to pass over it and reach the next entry.
  fs::create_directories(dir.root / "dir/morvex");
  const std::string first = (dir.root / "first").string();
  const std::string second = (dir.root / "second").string();
  const std::string not_regular = (dir.root / "dir").string();
  // The working directory holds a `morvex` too: a relative or empty entry must not reach it.
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process and is put back after the loop. The checks
  // in between are EXPECTs, which carry on after a mismatch; an ASSERT in this body would return
  // early and leave later tests in the temporary folder.
  fs::current_path(dir.root);
  script(dir.root / "morvex", "exit 0\n");
  // This makes the relative entry a real trap: in ".:bin-rel/bin:" + first, both relative entries
  // lead to an executable morvex from here, and still the absolute first/morvex must be the
  // answer.
  script(dir.root / "bin-rel/bin/morvex", "exit 0\n");
  const struct {
    const char* name;
    std::optional<std::string> path;
    std::optional<fs::path> found;
  } cases[] = {
      {"unset", std::nullopt, std::nullopt},
      {"in order", second + ":" + first, dir.root / "second/morvex"},
      {"a folder named morvex is skipped", not_regular + ":" + first, dir.root / "first/morvex"},
      {"empty entries are skipped", ":" + first, dir.root / "first/morvex"},
      {"relative entries are skipped", ".:bin-rel/bin:" + first, dir.root / "first/morvex"},
      {"a trailing empty entry", first + ":", dir.root / "first/morvex"},
      {"nothing anywhere", ":.:" + not_regular, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(setup::find_morvex(self, c.path ? c.path->c_str() : nullptr), c.found) << c.name;
  }
  fs::current_path(before);
  // Now both places have a match, bin/morvex and first/morvex, so the result shows the order of
  // the search and not just what exists.
  script(bin / "morvex", "exit 0\n");
  EXPECT_EQ(setup::find_morvex(self, first.c_str()), bin / "morvex") << "beside the program comes first";
}

// morvex_supervision runs the given program and turns its end into one of three outcomes. Exit 0
// is Supervised even with noise on stderr, another exit code is NotSupervised with the last stderr
// line, and a program that cannot be started is SupervisorFailed with the path and the system's
// reason.
TEST(SetupMorvex, TheInstallRunsSupervision) {
  morvex_test::TempRepo dir;
  const fs::path morvex = dir.root / "morvex";
  const fs::path args = dir.root / "args";
  // The detail is cleaned before it is kept: "first\n  the last line  \r\n" gives "the last line",
  // without the spaces and the carriage return. Silence becomes "no detail", so the report has
  // something to put in its parentheses. The byte \377 is not valid UTF-8 and comes back as
  // U+FFFD, the three bytes EF BF BD.
  const struct {
    const char* name;
    std::string body;
    bool executable;
    setup::Supervision supervision;
  } cases[] = {
      {"success", "printf '%s\\n' \"$@\" > " + args.string() + "\necho noise >&2\nexit 0\n", true, setup::Supervised{}},
      {"a failure with its last line", "printf 'first\\n  the last line  \\r\\n' >&2\nexit 3\n", true,
       setup::NotSupervised{"the last line"}},
      {"a last line without a line feed", "printf 'a\\nb' >&2\nexit 1\n", true, setup::NotSupervised{"b"}},
      {"silence", "exit 1\n", true, setup::NotSupervised{"no detail"}},
      {"invalid text", "printf 'bad \\377\\n' >&2\nexit 1\n", true, setup::NotSupervised{"bad \xEF\xBF\xBD"}},
      {"not executable", "exit 0\n", false,
       setup::SupervisorFailed{(dir.root / "morvex").string() + ": Permission denied"}},
  };
  for (const auto& c : cases) {
    script(morvex, c.body, c.executable);
    EXPECT_EQ(setup::morvex_supervision(morvex), c.supervision) << c.name;
  }
  // Only the first case writes this file, so its content survives the later runs. The script
  // prints one argument per line, so two lines prove two separate arguments; a single "serve
  // --install-service" would give one line.
  EXPECT_EQ(base::atomic_file::read_file(args).value_or(""), "serve\n--install-service\n");
}

// Any name other than "olvet" gets the morvex address and command. The last field is the command
// that the report offers when that server cannot be reached.
probe::ProbeReport report(const std::string& name, probe::ProbeOutcome outcome) {
  const bool product = name == "olvet";
  return {name, product ? "http://127.0.0.1:7977/mcp" : "http://127.0.0.1:7978/mcp", std::move(outcome),
          product ? "olvet serve --install-service" : "morvex serve --install-service"};
}

TEST(SetupReportText, EveryVerdictAndItsExitCode) {
  // The build is 16 characters here and the report shows the first 12, so 0123456789abcdef is
  // printed as 0123456789ab. The texts below depend on that cut.
  const probe::ProbeOutcome up{probe::Answering{31, "0123456789abcdef"}};
  const probe::ProbeOutcome down{probe::NotRunning{"no serve token at /c/morvex/serve-token; it has never run"}};
  const std::vector<setup::HubSetup> supervised = {{"olvet", "olvet-serve.service", setup::Supervised{}},
                                                   {"morvex", "morvex-serve.service", setup::Supervised{}}};
  const std::vector<std::string> written = {"/h/.claude.json", "/h/.codex/config.toml"};
  // Names are padded to a common column: "olvet" is followed by three spaces and "morvex" by two.
  const std::string hubs_up =
      "olvet   supervised; answering (31 tools, build 0123456789ab)\n"
      "morvex  supervised; answering (31 tools, build 0123456789ab)\n";
  const std::string registered = "\nRegistered Olvet and MORVEX with:\n  /h/.claude.json\n  /h/.codex/config.toml\n";

  // The one report with nothing wrong; the later ones are copies of it with single fields changed.
  // The empty fourth value is the list of restarted units and the fifth is the list of backups,
  // which most copies clear so that the backup section drops out of their text.
  setup::SetupReport well{written, supervised, {report("olvet", up), report("morvex", up)}, {}, {"/h/.claude.json"}};
  EXPECT_EQ(setup::setup_report_text(well),
            hubs_up + registered + "\nYour configuration was copied first (INST-03):\n  /h/.claude.json\n\n" +
                "Setup complete. Both servers answer, and they come back after a reboot.\n");
  EXPECT_EQ(setup::setup_exit_code(well), 0);

  // Both servers answer and the agent files were written, yet the exit code is 1, because one hub
  // without supervision is enough to deny success. The closing words still tell the user that the
  // servers can be reached now.
  setup::SetupReport no_morvex = well;
  no_morvex.backups.clear();
  no_morvex.hubs[1].supervision = setup::SupervisorFailed{"no `morvex` beside /x/olvet or on PATH"};
  EXPECT_EQ(setup::setup_report_text(no_morvex),
            "olvet   supervised; answering (31 tools, build 0123456789ab)\n"
            "morvex  supervisor failed (no `morvex` beside /x/olvet or on PATH); answering (31 tools, build "
            "0123456789ab)\n" +
                registered +
                "\nBoth servers answer, so your agent can reach them now. But morvex is not supervised, so it may "
                "not come back after a reboot.\n");
  EXPECT_EQ(setup::setup_exit_code(no_morvex), 1);
  // Copied from no_morvex, so both hubs now lack supervision and the sentence must change to its
  // plural form, "are not supervised, so they may not".
  setup::SetupReport neither = no_morvex;
  neither.hubs[0].supervision = setup::SupervisorFailed{"no user service manager"};
  EXPECT_NE(setup::setup_report_text(neither).find(
                "But olvet and morvex are not supervised, so they may not come back after a reboot.\n"),
            std::string::npos);

  // The searched text runs from the hub lines to the word "Registered", so it fixes the place of
  // the restart notice between those two sections as well as its wording.
  setup::SetupReport restarted = well;
  restarted.backups.clear();
  restarted.restarted = {"olvet-serve.service"};
  EXPECT_NE(setup::setup_report_text(restarted)
                .find(hubs_up + "\nRestarted olvet-serve.service: it was serving a different build than the one "
                                "installed.\n\nRegistered"),
            std::string::npos);

  // The registration field holds either the list of written files or an error text. With an error
  // the run counts as unfinished although both hubs are supervised and answering, since no agent
  // knows of them.
  setup::SetupReport failed = well;
  failed.backups.clear();
  failed.registration = std::string("cannot write /h/.claude.json");
  EXPECT_EQ(setup::setup_report_text(failed),
            hubs_up +
                "\nAgent host registration FAILED: cannot write /h/.claude.json\n\nSetup did NOT finish: the servers "
                "were set up, but your agent tools were not told about them, so nothing can reach them. Fix the "
                "problem above, then run: olvet setup --user\n");
  EXPECT_EQ(setup::setup_exit_code(failed), 1);

  // An empty list is not an error, but it must not pass for success either: it has its own
  // sentence and then the same "did NOT finish" ending and exit code 1 as a failed registration.
  setup::SetupReport nothing_written = failed;
  nothing_written.registration = std::vector<std::string>{};
  EXPECT_NE(setup::setup_report_text(nothing_written)
                .find("\nNo agent host configuration was written, so no agent has been told these servers exist.\n\n"
                      "Setup did NOT finish: the servers were set up, but your agent tools"),
            std::string::npos);
  EXPECT_EQ(setup::setup_exit_code(nothing_written), 1);

  // The two faults are crossed on purpose: olvet answers without supervision, morvex is supervised
  // but not running. Only morvex is listed with a command to run, because the ending goes by which
  // servers can be reached, and that outweighs the missing supervision of olvet.
  setup::SetupReport unreachable = well;
  unreachable.backups.clear();
  unreachable.hubs[0].supervision = setup::NotSupervised{"enabled=enabled, active=failed"};
  unreachable.probes[1] = report("morvex", down);
  EXPECT_EQ(setup::setup_report_text(unreachable),
            "olvet   NOT supervised (enabled=enabled, active=failed); answering (31 tools, build 0123456789ab)\n"
            "morvex  supervised; not running (no serve token at /c/morvex/serve-token; it has never run)\n" +
                registered +
                "\nSetup did NOT finish: an agent cannot reach every server.\n  morvex \u2014 run: morvex serve "
                "--install-service\n");
  EXPECT_EQ(setup::setup_exit_code(unreachable), 1);
}

}  // namespace
