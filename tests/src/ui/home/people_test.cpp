/*
 * Covers what the people view derives from a person: initials, the kind of avatar to draw, the
 * cards, and a data URL made from a photo file. Only the photo test touches the disk, in a
 * temporary folder; the others are pure tables.
 */
#include "src/ui/home/people.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/src/base64.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace {

namespace ppl = olvet::ui::home::people;
namespace mt = olvet::model::model_types;

// A single word gives its first two characters, several words the first character of the first and
// of the last: "mary ann smith" gives "MS". Raising can lengthen the text, as "ß" becomes "SS".
// This differs from person_initials for issue rows, which takes the first two words and raises
// ASCII letters only.
TEST(PeopleInitials, WordsAndFullUpperCase) {
  struct Case {
    std::string name;
    std::string initials;
  } cases[] = {
      {"tovaly", "TO"},         {"alba lumen", "AL"}, {"mary ann smith", "MS"}, {"q", "Q"},
      {"", "?"},                {" \t\u3000 ", "?"},  {"élan ørsted", "ÉØ"},   {"ß", "SS"},
      {"  ann   bo  ", "AB"},   {"日本", "日本"},      {"ébène", "ÉB"},
  };
  for (const Case& c : cases) EXPECT_EQ(ppl::initials(c.name), c.initials) << c.name;
}

// A name without a dot counts as its own extension, so "webp" is image/webp. Anything unrecognized
// falls back to image/png.
TEST(PeopleMime, ByTheLastExtension) {
  struct Case {
    std::string name;
    std::string_view mime;
  } cases[] = {
      {"me.PNG", "image/png"},    {"me.jpg", "image/jpeg"},  {"me.JPEG", "image/jpeg"}, {"me.JPG", "image/jpeg"},
      {"a.tar.gif", "image/gif"}, {"webp", "image/webp"},    {"me.", "image/png"},      {"me.bmp", "image/png"},
      {"me.svg", "image/png"},    {"", "image/png"},         {"x.WebP", "image/webp"},
  };
  for (const Case& c : cases) EXPECT_EQ(ppl::mime_from_name(c.name), c.mime) << c.name;
}

// A blank value means initials, a known prefix an image, and any other text is drawn as it is. The
// bare "data:image" has no slash after it and stays text.
TEST(PeopleAvatar, TrimmedValueWithCaseSensitivePrefixes) {
  using ppl::AvatarLook;
  struct Case {
    std::optional<std::string> avatar;
    AvatarLook look;
  } cases[] = {
      {"data:image/png;base64,AAAA", AvatarLook::Image},
      {" \u00a0data:image/png;base64,AAAA", AvatarLook::Image},
      {"http://example.invalid/a.png", AvatarLook::Image},
      {"https://example.invalid/a.png", AvatarLook::Image},
      {"file:///tmp/a.png", AvatarLook::Image},
      {"HTTP://example.invalid/a.png", AvatarLook::Text},
      {"data:image", AvatarLook::Text},
      {"🦊", AvatarLook::Text},
      {"   ", AvatarLook::Initials},
      {"", AvatarLook::Initials},
      {std::nullopt, AvatarLook::Initials},
  };
  for (const Case& c : cases) EXPECT_EQ(ppl::avatar_look(c.avatar), c.look) << c.avatar.value_or("<absent>");
}

TEST(PeopleCards, CopiedInOrderWithTheExactCurrentPerson) {
  const std::vector<mt::Person> people = {{"ann", "Ann", "🦊", "Lead", "Bio"}, {"Bo", "Bo", {}, {}, {}}, {"bo", "bo", {}, {}, {}}};
  auto cards = ppl::build_people_cards(people, "bo");
  ASSERT_EQ(cards.size(), 3u);
  // The fields change order on the way: a person holds the avatar before the role, a card after
  // the bio.
  EXPECT_EQ(cards[0], (ppl::V3PersonCard{"ann", "Ann", "Lead", "Bio", "🦊", false}));
  EXPECT_FALSE(cards[1].is_you);
  EXPECT_TRUE(cards[2].is_you);
  // The current id is not trimmed, so " bo" marks nobody.
  for (const auto& card : ppl::build_people_cards(people, " bo")) EXPECT_FALSE(card.is_you);
  for (const auto& card : ppl::build_people_cards(people, std::nullopt)) EXPECT_FALSE(card.is_you);
}

TEST(PeoplePhoto, RegularFilesUpToOneMebibyteBecomeDataUrls) {
  morvex_test::TempRepo dir;
  // The length is given because the bytes contain a zero, at which a plain literal would end after
  // 13 of the 15.
  const std::string bytes("\xff\xd8\xff\xe0 a photo \x00\x01", 15);
  dir.write("me.JPG", bytes);
  EXPECT_EQ(ppl::photo_data_url(dir.root / "me.JPG"), "data:image/jpeg;base64," + base::base64::encode(bytes));
  // The limit is inclusive: exactly kMaxPhotoBytes is accepted, and one byte more is refused.
  dir.write("full.png", std::string(ppl::kMaxPhotoBytes, 'x'));
  EXPECT_TRUE(ppl::photo_data_url(dir.root / "full.png"));
  dir.write("big.png", std::string(ppl::kMaxPhotoBytes + 1, 'x'));
  EXPECT_EQ(ppl::photo_data_url(dir.root / "big.png"), std::nullopt);
  EXPECT_EQ(ppl::photo_data_url(dir.root / "gone.png"), std::nullopt);
  EXPECT_EQ(ppl::photo_data_url(dir.root), std::nullopt);  // a folder
  // Supplies bytes without end, so a reader that waits for the end of the file would hang here.
  EXPECT_EQ(ppl::photo_data_url("/dev/zero"), std::nullopt);
}

}  // namespace
