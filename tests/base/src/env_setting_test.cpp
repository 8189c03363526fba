/*
 * Sets environment variables in the test's own process and checks how they read back: a whole
 * unsigned decimal number is accepted, and other text counts as no setting. Each test removes its
 * variable at the end, so no value stays behind for code that runs later in the same process.
 */
#include "base/src/env_setting.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

using namespace std::chrono_literals;

TEST(EnvSetting, UnsignedSettingsAreWholeDecimalNumbers) {
  struct Case {
    const char* value;
    std::optional<std::uint64_t> expected;
  };
  // 18446744073709551615 is 2^64 - 1, the largest value that fits; one more must give nullopt, not
  // wrap round to 0.
  for (const Case& c : {Case{"0", 0}, Case{"42", 42}, Case{"+7", 7}, Case{"18446744073709551615", UINT64_MAX},
                        Case{"18446744073709551616", std::nullopt}, Case{"-1", std::nullopt}, Case{"", std::nullopt},
                        Case{" 1", std::nullopt}, Case{"1 ", std::nullopt}, Case{"1e3", std::nullopt},
                        Case{"++1", std::nullopt}, Case{"0x10", std::nullopt}}) {
    ::setenv("BASE_ENV_SETTING_TEST", c.value, 1);
    EXPECT_EQ(base::env_setting::unsigned_setting("BASE_ENV_SETTING_TEST"), c.expected) << c.value;
  }
  ::unsetenv("BASE_ENV_SETTING_TEST");
  EXPECT_EQ(base::env_setting::unsigned_setting("BASE_ENV_SETTING_TEST"), std::nullopt);
}

TEST(EnvSetting, MillisecondsFallBackWhenZeroUnsetOrMalformed) {
  ::unsetenv("BASE_ENV_SETTING_MS");
  EXPECT_EQ(base::env_setting::milliseconds_setting("BASE_ENV_SETTING_MS", 5ms), 5ms);
  ::setenv("BASE_ENV_SETTING_MS", "0", 1);
  EXPECT_EQ(base::env_setting::milliseconds_setting("BASE_ENV_SETTING_MS", 5ms), 5ms);
  ::setenv("BASE_ENV_SETTING_MS", "soon", 1);
  EXPECT_EQ(base::env_setting::milliseconds_setting("BASE_ENV_SETTING_MS", 5ms), 5ms);
  ::setenv("BASE_ENV_SETTING_MS", "250", 1);
  // 250 differs from the 5ms fallback, so this result can only come from the variable.
  EXPECT_EQ(base::env_setting::milliseconds_setting("BASE_ENV_SETTING_MS", 5ms), 250ms);
  ::unsetenv("BASE_ENV_SETTING_MS");
}

}  // namespace
