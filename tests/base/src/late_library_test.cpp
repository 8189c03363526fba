// Libraries opened at their first use: the loader's reason and the remedy on a failure,
// and no opening once the process has begun to exit.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "base/src/late_library.hpp"
#include "child_test.hpp"

namespace {

TEST(LateLibraryTest, OpensALibraryAndNamesWhatToInstallWhenOneIsMissing) {
  auto opened = base::late_library::open("libz.so.1", "install zlib");
  ASSERT_TRUE(opened.ok()) << opened.message();
  EXPECT_NE(base::late_library::function(*opened, "zlibVersion"), nullptr);
  EXPECT_EQ(base::late_library::function(*opened, "no_such_function_here"), nullptr);

  auto missing = base::late_library::open("libolvet-no-such-library.so.7", "install the olvet-none package");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, base::ErrorKind::other);
  EXPECT_NE(missing.message().find("libolvet-no-such-library.so.7 could not be loaded ("), std::string::npos)
      << missing.message();
  EXPECT_TRUE(missing.message().ends_with("): install the olvet-none package")) << missing.message();
}

// Registered before the first opening, so it runs after the library gate's own handler,
// as the leak check's handler, registered at the process's start, does.
void open_while_exiting() {
  auto late = base::late_library::open("libz.so.1", "install zlib");
  std::printf("AT EXIT: %s %s\n", late.ok() ? "opened" : (late.error().kind == base::ErrorKind::refused ? "refused" : "failed"),
              late.ok() ? "" : late.message().c_str());
  std::fflush(stdout);
}

TEST(LateLibraryChild, OpensOnceThenExits) {
  if (!base_test::started_as_child()) GTEST_SKIP() << "only as the child of NoLibraryIsOpenedOnceTheProcessExits";
  ASSERT_EQ(std::atexit(open_while_exiting), 0);
  ASSERT_TRUE(base::late_library::open("libz.so.1", "install zlib").ok());
}

TEST(LateLibraryTest, NoLibraryIsOpenedOnceTheProcessExits) {
  const auto outcome = base::process::run(base_test::child_test("LateLibraryChild.OpensOnceThenExits"));
  const auto* child = std::get_if<base::process::Finished>(&outcome);
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(base_test::passed(*child)) << child->out << child->err;
  EXPECT_NE(child->out.find("AT EXIT: refused libz.so.1 is not loaded: the process is ending\n"), std::string::npos)
      << child->out;
}

}  // namespace
