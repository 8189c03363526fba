/*
 * Takes people whose avatars are base64 data URLs through dehydration and hydration against real
 * files. Dehydrating decodes the image, writes it to .olvet/avatars under the user id plus an
 * extension, and leaves a "stored:" marker naming that extension. Hydrating reads the file behind
 * the marker and builds the data URL again. Both calls edit the list in place, so the later checks
 * in a test depend on the earlier call.
 */
#include "src/model/workspace/workspace_store/avatar_store.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "base/src/atomic_file.hpp"
#include "base/src/base64.hpp"
#include "base/src/temp_dir.hpp"

namespace {

namespace avatars = olvet::model::workspace::workspace_store::avatar_store;
using olvet::model::model_types::Person;

Person person(const char* id, std::optional<std::string> avatar) {
  Person p;
  p.user_id = id;
  p.name = id;
  p.avatar = std::move(avatar);
  return p;
}

TEST(AvatarStore, DataUrlsBecomeFilesAndComeBack) {
  base_test::TempDir dir;
  // The length is given because the bytes hold a NUL, at which a plain C string would end after
  // four bytes.
  const std::string image("\x89PNG\0\x01\x02", 7);
  const std::string webp = "data:image/webp;base64," + base::base64::encode(image);
  const std::string svg = "data:image/svg+xml;base64," + base::base64::encode("<svg/>");
  std::vector<Person> people = {person("ann", webp), person("bob", svg), person("cy", "🙂"),
                                person("dee", "data:image/png,rawtext"), person("eve", "data:image/png;base64,Zh=="),
                                person("fay", std::nullopt)};
  EXPECT_TRUE(avatars::has_inline_avatars(people));
  EXPECT_FALSE(avatars::has_inline_avatars({people[2], people[5], person("gus", "stored:png")}));
  avatars::dehydrate_people(dir.path, people);
  EXPECT_EQ(people[0].avatar, "stored:webp");
  EXPECT_EQ(base::atomic_file::read_file(dir.path / ".olvet/avatars/ann.webp").value(), image);
  // SVG is filed under the png extension, so the URL built on hydration says image/png although
  // the bytes are still the SVG text.
  EXPECT_EQ(people[1].avatar, "stored:png");
  EXPECT_EQ(people[2].avatar, "🙂");
  EXPECT_EQ(people[3].avatar, "data:image/png,rawtext");
  EXPECT_EQ(people[4].avatar, "data:image/png;base64,Zh==");  // bad padding stays inline
  EXPECT_EQ(people[5].avatar, std::nullopt);

  avatars::hydrate_people(dir.path, people);
  EXPECT_EQ(people[0].avatar, webp);
  EXPECT_EQ(people[1].avatar, "data:image/png;base64," + base::base64::encode("<svg/>"));
  EXPECT_EQ(people[2].avatar, "🙂");

  // A marker whose file is gone, or which names no extension, becomes no avatar at all, so the
  // marker text does not reach the caller.
  std::filesystem::remove(dir.path / ".olvet/avatars/ann.webp");
  std::vector<Person> again = {person("ann", "stored:webp"), person("bob", "stored:")};
  avatars::hydrate_people(dir.path, again);
  EXPECT_EQ(again[0].avatar, std::nullopt);
  EXPECT_EQ(again[1].avatar, std::nullopt);
}

TEST(AvatarStore, UnsafeIdsAndExtensionsFormNoPath) {
  base_test::TempDir dir;
  for (const std::string& id : std::vector<std::string>{"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3)}) {
    EXPECT_EQ(avatars::avatar_path(dir.path, id, "png"), std::nullopt) << id;
    std::vector<Person> people = {person("x", "data:image/png;base64,AAAA")};
    // The id is set here because person() takes a C string, which would cut "a\0b" down to "a".
    people[0].user_id = id;
    avatars::dehydrate_people(dir.path, people);
    EXPECT_EQ(people[0].avatar, "data:image/png;base64,AAAA");
  }
  std::vector<Person> people = {person("ann", "stored:../../x"), person("bob", "stored:..")};
  avatars::hydrate_people(dir.path, people);
  EXPECT_EQ(people[0].avatar, "stored:../../x");
  EXPECT_EQ(people[1].avatar, "stored:..");
  // Neither the refused ids nor the refused markers leave even an empty avatar directory behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path / ".olvet/avatars"));
}

}  // namespace
