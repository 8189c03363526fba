#include "tarnwick/src/comment_fingerprint.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cf = tarnwick::comment_fingerprint;
namespace dc = tarnwick::doc_comment;
using tarnwick::doc_linker::DocSymbolKind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(CommentFingerprint, NormalizeComment) {
  struct Case {
    const char* text;
    std::vector<std::string> want;
  } cases[] = {
      {"The quick_brown fox, it's 2 x", {"quick", "brown", "fox"}},
      {"Über ÉCOLE é 42 v2", {"über", "école", "é", "42", "v2"}},
      {"a an the is are was were it in of to for and or be by as at on with that this its will can has have not "
       "no if do so all any but up",
       {}},
      {"", {}},
      {"bad \xff bytes", {"bad", "bytes"}},
  };
  for (const auto& c : cases) EXPECT_EQ(cf::normalize_comment(c.text), c.want) << c.text;
}

TEST(CommentFingerprint, FromLinks) {
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "word" + std::to_string(i) + " ";
  std::string twenty_five;
  for (int i = 0; i < 25; ++i) twenty_five += "term ";
  const std::vector<dc::LinkedDocComment> links{
      {"Foobar!", {}, "f", 3, DocSymbolKind::Function},
      {"unattached", {}, std::nullopt, 9, DocSymbolKind::Unattached},
      {"the and of", {}, "T", 12, DocSymbolKind::Type},
      {sixty, {}, "g", 20, DocSymbolKind::Function},
      {twenty_five, {}, "S", 30, DocSymbolKind::Static},
  };
  const std::vector<cf::CommentFingerprint> fps = cf::fingerprint_from_links(links);
  ASSERT_EQ(fps.size(), 4u);
  EXPECT_EQ(fps[0], (cf::CommentFingerprint{"f", "85944171f73967e8", 3, 3, 1.0f / 50.0f, false}));
  // Only stop words: the hash of the empty text.
  EXPECT_EQ(fps[1], (cf::CommentFingerprint{"T", "cbf29ce484222325", 12, 12, 0.0f, false}));
  EXPECT_EQ(fps[2].richness, 1.0f);
  EXPECT_EQ(fps[3].richness, 0.5f);
  EXPECT_EQ(fps[3].comment_hash.size(), 16u);
  EXPECT_THAT(cf::fingerprint_from_links({}), IsEmpty());
}
