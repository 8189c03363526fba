// The resident owner's configuration, files, election lock, identity and wire records.
#include "toolhost/src/sidecar.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "tests/base/src/temp_dir.hpp"

namespace {

using toolhost::sidecar::OwnerEndpoint;
using toolhost::sidecar::parse_endpoint;
using toolhost::sidecar::SidecarConfig;

TEST(OwnerEndpoint, ParsesTheFileAndRefusesWhatIsNotOne) {
  // The unknown member `extra` has to be skipped without failing the parse.
  const auto full = parse_endpoint(
      R"({"addr":"127.0.0.1:4000","token":"1-2","pid":7,"fingerprint":"0.8.0+1-2","response_timeout_ms":5,"generation":"ab","extra":[1]})");
  ASSERT_TRUE(full.ok()) << full.message();
  EXPECT_EQ(*full, (OwnerEndpoint{"127.0.0.1:4000", "1-2", 7, "0.8.0+1-2", 5, "ab"}));
  // Only addr, token and pid are required. Left out, fingerprint and generation come back empty
  // and the response timeout as 300000.
  const auto minimal = parse_endpoint(R"({"addr":"[::1]:9","token":"t","pid":1})");
  ASSERT_TRUE(minimal.ok());
  EXPECT_EQ(*minimal, (OwnerEndpoint{"[::1]:9", "t", 1, "", 300000, ""}));
  // An array fills the fields by position (addr, token, pid), and the trailing optional ones may
  // be missing.
  const auto array = parse_endpoint(R"(["127.0.0.1:1","t",2])");
  ASSERT_TRUE(array.ok()) << array.message();
  EXPECT_EQ(array->pid, 2u);

  struct Case {
    const char* text;
    const char* error_prefix;
  };
  // 4294967296 is 2^32, one past the largest 32-bit unsigned value, and -1 lies below the range;
  // both must be refused, not wrapped. The empty prefix for "{" matches any message, so that case
  // checks only the refusal.
  for (const Case c : {Case{R"({"token":"t","pid":1})", "missing field `addr`"},
                       Case{R"({"addr":"a","token":"t","pid":1,"pid":2})", "duplicate field `pid`"},
                       Case{R"({"addr":"a","token":"t","pid":4294967296})", "invalid value: integer"},
                       Case{R"({"addr":"a","token":"t","pid":-1})", "invalid value: integer"},
                       Case{"{", ""}}) {
    const auto r = parse_endpoint(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    // rfind with position 0 can match only at the start, which makes this a starts-with check.
    EXPECT_EQ(r.message().rfind(c.error_prefix, 0), 0u) << r.message();
  }
}

TEST(OwnerEndpoint, ReadThroughTheConfiguration) {
  base_test::TempDir dir;
  const auto config = SidecarConfig::make("app", dir.path, dir.path / "cache");
  EXPECT_EQ(config.endpoint_path(), dir.path / "cache" / "mcp-owner.json");
  EXPECT_EQ(config.exe_name, "app");
  EXPECT_EQ(config.owner_args, std::vector<std::string>{"mcp-owner"});
  // No endpoint file exists yet, which reads as no owner.
  EXPECT_FALSE(toolhost::sidecar::read_endpoint(config));
  std::filesystem::create_directories(dir.path / "cache");
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // next read.
  std::ofstream(config.endpoint_path()) << R"({"addr":"127.0.0.1:5","token":"t","pid":3})";
  ASSERT_TRUE(toolhost::sidecar::read_endpoint(config));
  EXPECT_EQ(toolhost::sidecar::read_endpoint(config)->addr, "127.0.0.1:5");
  // Opening the stream truncates the earlier file. Without pid the text no longer parses, and the
  // reader gives nothing, just as for a missing file.
  std::ofstream(config.endpoint_path()) << R"({"addr":"127.0.0.1:5","token":"t"})";
  EXPECT_FALSE(toolhost::sidecar::read_endpoint(config));
}

}  // namespace

namespace {

namespace sidecar = toolhost::sidecar;
using sidecar::OwnerHealthState;

// Masking with 07777 drops the file type bits, so a regular file can be compared with plain 0600.
// If stat fails, the zeroed struct gives 0, which fails such a comparison.
mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(SidecarConfig, IdleTimeoutHooksAndPaths) {
  auto config = SidecarConfig::make("app", "/r", "/r/cache").with_idle_timeout_env("TOOLHOST_TEST_IDLE_MS");
  EXPECT_EQ(config.lock_path(), "/r/cache/mcp-owner.lock");
  EXPECT_EQ(config.ledger_path(), "/r/cache/mcp-owner-retirements.json");
  struct Case {
    const char* value;  // nullptr: unset
    std::chrono::milliseconds timeout;
  };
  // A leading plus and a zero are accepted as values. The rest fall back to the configured
  // timeout: empty, negative, trailing letters, a leading space, unset, and 18446744073709551616,
  // which is 2^64 and so one too large for 64 unsigned bits.
  for (const Case c : {Case{"+1500", std::chrono::milliseconds(1500)}, Case{"0", std::chrono::milliseconds(0)},
                       Case{"", config.idle_timeout}, Case{"-5", config.idle_timeout}, Case{"12a", config.idle_timeout},
                       Case{"18446744073709551616", config.idle_timeout}, Case{" 5", config.idle_timeout},
                       Case{nullptr, config.idle_timeout}}) {
    if (c.value) {
      ::setenv("TOOLHOST_TEST_IDLE_MS", c.value, 1);
    } else {
      ::unsetenv("TOOLHOST_TEST_IDLE_MS");
    }
    EXPECT_EQ(config.effective_idle_timeout(), c.timeout) << (c.value ? c.value : "unset");
  }
  ::unsetenv("TOOLHOST_TEST_IDLE_MS");
  EXPECT_EQ(config.run_health(), (sidecar::OwnerHealth{OwnerHealthState::Unknown, "no application health hook is configured"}));
  config.run_drain();  // nothing to run
  int drained = 0;
  // config is moved from here, so only copy may be used afterwards.
  auto copy = std::move(config).with_drain([&drained] { ++drained; }).with_health([] {
    return sidecar::OwnerHealth{OwnerHealthState::Ready, std::nullopt};
  });
  // Both hooks must survive copying the configuration and be callable through a const object.
  const SidecarConfig clone = copy;
  clone.run_drain();
  EXPECT_EQ(drained, 1);
  EXPECT_EQ(clone.run_health().state, OwnerHealthState::Ready);
}

TEST(SidecarFiles, EndpointAndLedgerWrittenOwnerOnly) {
  base_test::TempDir dir;
  const auto config = SidecarConfig::make("app", dir.path, dir.path / "deep" / "cache");
  const OwnerEndpoint endpoint{"127.0.0.1:4000", "t", 7, "0+1-2", 300000, "g"};
  // The test does not create deep/cache itself, so the write must succeed without that
  // preparation.
  ASSERT_TRUE(sidecar::write_endpoint(config, endpoint));
  EXPECT_EQ(*base::atomic_file::read_file(config.endpoint_path()),
            R"({"addr":"127.0.0.1:4000","token":"t","pid":7,"fingerprint":"0+1-2","response_timeout_ms":300000,"generation":"g"})");
  EXPECT_EQ(mode_of(config.endpoint_path()), 0600u);
  EXPECT_EQ(sidecar::read_endpoint(config), endpoint);
  // A wider file is narrowed when it is written again.
  ::chmod(config.endpoint_path().c_str(), 0644);
  ASSERT_TRUE(sidecar::write_endpoint(config, endpoint));
  EXPECT_EQ(mode_of(config.endpoint_path()), 0600u);
  // An owner on another host is no owner.
  for (const char* addr : {"10.0.0.1:4000", "example.com:80", "[::2]:9", "127.0.0.2:1", "nocolon"}) {
    std::ofstream(config.endpoint_path()) << R"({"addr":")" << addr << R"(","token":"t","pid":3})";
    EXPECT_FALSE(sidecar::read_endpoint(config)) << addr;
  }
  std::ofstream(config.endpoint_path()) << R"({"addr":"[::1]:9","token":"t","pid":3})";
  EXPECT_TRUE(sidecar::read_endpoint(config));
  // An endpoint file that cannot be read (a directory in its place) is no owner.
  std::filesystem::remove(config.endpoint_path());
  std::filesystem::create_directory(config.endpoint_path());
  EXPECT_FALSE(sidecar::read_endpoint(config));

  // A ledger that was never written reads as an empty one.
  EXPECT_EQ(sidecar::read_ledger(config), sidecar::RetirementLedger{});
  const sidecar::RetirementLedger ledger{{{10, 3, "a"}, {11, 4, "b"}}};
  ASSERT_TRUE(sidecar::write_ledger(config, ledger));
  EXPECT_EQ(*base::atomic_file::read_file(config.ledger_path()),
            R"({"retirements":[{"at_unix":10,"pid":3,"generation":"a"},{"at_unix":11,"pid":4,"generation":"b"}]})");
  EXPECT_EQ(sidecar::read_ledger(config), ledger);
  // The last text has an entry without a generation; that one bad entry leaves the whole ledger
  // empty, with no error for the caller.
  for (const char* text : {"", "not json", "{}", R"({"retirements":[{"at_unix":1,"pid":2}]})"}) {
    std::ofstream(config.ledger_path()) << text;
    EXPECT_EQ(sidecar::read_ledger(config), sidecar::RetirementLedger{}) << text;
  }
}

TEST(SidecarFiles, TheElectionLockHasOneHolder) {
  base_test::TempDir dir;
  const auto config = SidecarConfig::make("app", dir.path, dir.path / "cache");
  // Each racer writes only its own slot, so the vector needs no mutex. The slots also outlive the
  // threads: a lock released when its thread ended could be won by both racers in turn.
  std::vector<std::optional<sidecar::OwnerLock>> held(2);
  std::vector<std::thread> racers;
  for (int i = 0; i < 2; ++i) {
    racers.emplace_back([&, i] {
      // There are three outcomes: a failed result for an error, an empty optional when the lock is
      // held elsewhere, and a lock when this call won.
      auto lock = sidecar::OwnerLock::try_acquire(config);
      ASSERT_TRUE(lock.ok()) << lock.message();
      if (*lock) held[static_cast<std::size_t>(i)].emplace(std::move(**lock));
    });
  }
  for (auto& t : racers) t.join();
  EXPECT_EQ(std::count_if(held.begin(), held.end(), [](const auto& l) { return l.has_value(); }), 1);
  // The lock is still parked in held, so a further attempt from the same process is refused as
  // well.
  EXPECT_FALSE(*sidecar::OwnerLock::try_acquire(config));
  // Destroying the winner's OwnerLock releases the election, and the next attempt gets it.
  held.clear();
  auto again = sidecar::OwnerLock::try_acquire(config);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(*again);
  // A directory in the lock file's place is an error, not "someone else owns it".
  base_test::TempDir other;
  std::filesystem::create_directories(other.path / "cache" / "mcp-owner.lock");
  auto broken = sidecar::OwnerLock::try_acquire(SidecarConfig::make("app", other.path, other.path / "cache"));
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.message().rfind("failed to open owner lock file ", 0), 0u) << broken.message();
}

TEST(SidecarIdentity, TokensGenerationsAndFingerprints) {
  const auto token = sidecar::new_token();
  ASSERT_TRUE(token.ok());
  // 64 hex digits carry 32 bytes; the generation below has half as many.
  EXPECT_EQ(token->size(), 64u);
  EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*token, *sidecar::new_token());
  const std::string generation = sidecar::new_generation();
  EXPECT_EQ(generation.size(), 32u);
  EXPECT_EQ(generation.find_first_not_of("0123456789abcdef"), std::string::npos);

  const auto exe = sidecar::resolve_owner_exe("app");
  ASSERT_TRUE(exe.ok());
  // The result is the path of the running test binary, although the name passed in is "app".
  EXPECT_EQ(*exe, std::filesystem::read_symlink("/proc/self/exe"));
  auto config = SidecarConfig::make("app", "/r", "/r/cache");
  config.version = "0.8.0";
  const std::string fingerprint = sidecar::current_build_fingerprint(config);
  struct stat st {};
  ::stat(exe->c_str(), &st);
  // The fingerprint is the version, the executable's size and its modification time in
  // nanoseconds. A size of 100 and a time of 2 s and 5 ns would give 0.8.0+100-2000000005. The
  // seconds are widened to 64 bits before the multiplication.
  EXPECT_EQ(fingerprint, "0.8.0+" + std::to_string(st.st_size) + "-" +
                             std::to_string(static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec));
}

TEST(SidecarWire, RecordsAndLineHelpers) {
  // The line is JSON itself but travels as a string, so its quotes are escaped on the wire and
  // must come back unchanged.
  const sidecar::OwnerRequest request{"tok", R"({"id":1,"method":"ping"})"};
  EXPECT_EQ(sidecar::encode_owner_request(request), R"({"token":"tok","line":"{\"id\":1,\"method\":\"ping\"}"})");
  EXPECT_EQ(*sidecar::parse_owner_request(sidecar::encode_owner_request(request)), request);
  EXPECT_FALSE(sidecar::parse_owner_request(R"({"token":"t"})").ok());
  // An absent response is written as an explicit null, while the parser also takes a missing
  // member as absent.
  EXPECT_EQ(sidecar::encode_owner_response({}), R"({"response":null})");
  EXPECT_EQ(*sidecar::parse_owner_response("{}"), sidecar::OwnerResponse{});
  EXPECT_EQ(sidecar::parse_owner_response(R"({"response":"x"})")->response, "x");
  EXPECT_FALSE(sidecar::parse_owner_response("").ok());

  const sidecar::OwnerHealthReport report{OwnerHealthState::Ready, std::nullopt, 5, "f", "g"};
  // The missing detail is left out instead of being written as null, and the keys come out in
  // alphabetical order.
  EXPECT_EQ(base::json::dump_compact(sidecar::health_report_json(report)),
            R"({"fingerprint":"f","generation":"g","pid":5,"state":"ready"})");
  EXPECT_EQ(*sidecar::parse_health_report(R"({"state":"ready","pid":5,"fingerprint":"f","generation":"g","x":1})"), report);
  // The array form follows the order state, detail, pid, fingerprint, generation. The detail keeps
  // its place even when there is none, as null.
  EXPECT_EQ(*sidecar::parse_health_report(R"(["unhealthy","bad",5,"f","g"])"),
            (sidecar::OwnerHealthReport{OwnerHealthState::Unhealthy, "bad", 5, "f", "g"}));
  EXPECT_EQ(*sidecar::parse_health_report(R"(["ready",null,5,"f","g"])"), report);
  EXPECT_FALSE(sidecar::parse_health_report(R"({"state":"fine","pid":5,"fingerprint":"f","generation":"g"})").ok());
  EXPECT_FALSE(sidecar::parse_health_report(R"({"state":"ready","pid":5,"fingerprint":"f"})").ok());

  EXPECT_EQ((sidecar::RetiredOwner{3, "", "", std::nullopt}).text(), "pid 3 generation <none> build <none>");
  EXPECT_EQ((sidecar::RetiredOwner{3, "g", "f", "store poisoned"}).text(), "pid 3 generation g build f: store poisoned");
  EXPECT_EQ(sidecar::line_method(sidecar::kShutdownLine), "owner/shutdown");
  // A method that is not a string, or a line that is not an object, yields no method.
  EXPECT_FALSE(sidecar::line_method(R"({"method":1})"));
  EXPECT_FALSE(sidecar::line_method("[]"));
  EXPECT_EQ(sidecar::line_id(sidecar::kPingLine).text, "0");
  // A line that does not parse still gets an id text, "null", which can be put into a JSON reply
  // as it is.
  EXPECT_EQ(sidecar::line_id("nope").text, "null");
}

TEST(GuardedHealthHook, BlockingAndPanickingHooks) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  // The hook blocks until release is set, and it captures the test's locals by reference, so it
  // has to finish before they go out of scope.
  const auto guarded = sidecar::guarded_health_hook([&] {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
    return sidecar::OwnerHealth{OwnerHealthState::Unhealthy, "late"};
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(guarded(), (sidecar::OwnerHealth{OwnerHealthState::Unknown, "application health hook did not answer within 2s"}));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The first invocation is still waiting on the condition variable, so this call reports that
  // instead of another timeout.
  EXPECT_EQ(guarded(),
            (sidecar::OwnerHealth{OwnerHealthState::Unknown, "a previous application health hook invocation has not returned"}));
  {
    // Setting the flag under the mutex keeps the notification from falling between the hook's
    // check of release and its wait.
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  // Once the hook has returned, the next call runs it again.
  sidecar::OwnerHealth next;
  // The released hook needs a moment to return, and until then the guard answers Unknown. The
  // pauses add up to about one second before the test gives up.
  for (int i = 0; i < 200; ++i) {
    next = guarded();
    if (next.state != OwnerHealthState::Unknown) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(next, (sidecar::OwnerHealth{OwnerHealthState::Unhealthy, "late"}));
  const auto panicking = sidecar::guarded_health_hook([]() -> sidecar::OwnerHealth { throw std::runtime_error("no"); });
  EXPECT_EQ(panicking(), (sidecar::OwnerHealth{OwnerHealthState::Unknown, "application health hook panicked: no"}));
  // The second call gives the same text, not the one about an unreturned invocation: a throw
  // counts as the hook having ended.
  EXPECT_EQ(panicking().detail, "application health hook panicked: no");
}

}  // namespace
