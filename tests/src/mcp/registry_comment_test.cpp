// The comment tool on a real store: listing, the author fallback, the index rules and the
// shift after a remove.
#include "src/mcp/family_fixture.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"

namespace {

using family_test::Family;
using family_test::Json;
using olvet::model::workspace::Workspace;

// Each test starts with its own store and two issues: owned belongs to ada, plain to nobody. The
// author fallback turns on that difference.
struct CommentToolTest : ::testing::Test {
  Family f;
  std::string owned, plain;

  void SetUp() override {
    ASSERT_TRUE(olvet::model::plan::AllPlans::new_plan(f.root(), "Home").ok());
    owned = f.new_issue("Owned", "Home");
    plain = f.new_issue("Plain", "Home");
    auto ws = Workspace::load(f.root());
    ASSERT_TRUE(ws.ok());
    ws->issues.at(0).owner_id = "ada";
    ASSERT_TRUE(ws->save().ok());
  }
  Json comment(Json args) const { return f.value("olvet_comment", std::move(args)); }
  std::string comment_error(Json args) const { return f.error("olvet_comment", std::move(args)); }
  // Returns the texts in list order, which is also the order the index argument counts in.
  std::vector<std::string> texts(const std::string& id) const {
    std::vector<std::string> out;
    const Json listed = comment({{"op", "list"}, {"id", id}});
    for (const auto& c : listed.at("comments")) out.push_back(c.at("text"));
    return out;
  }
};

TEST_F(CommentToolTest, AddListAndTheAuthorFallback) {
  EXPECT_EQ(comment({{"op", "list"}, {"id", owned}, {"verbose", true}}),
            (Json{{"comments", Json::array()}, {"id", owned}}));
  // Listing looks the id up exactly as sent, without folding case or trimming.
  EXPECT_EQ(comment_error({{"op", "list"}, {"id", "iss-01"}}), "issue 'iss-01' not found");
  EXPECT_EQ(comment_error({{"op", "list"}, {"id", owned + " "}}), "issue '" + owned + " ' not found");

  // A blank author falls back to the issue's owner, and the text is stored trimmed.
  const Json added = comment({{"op", "add"}, {"id", owned}, {"text", "  hello  "}, {"author", "   "}});
  EXPECT_EQ(added.at("text"), "hello");
  EXPECT_EQ(added.at("author"), "ada");
  // The three keys are at, author and text.
  EXPECT_EQ(added.size(), 3u);
  // An author of the wrong type is treated like a missing one and raises no error.
  EXPECT_EQ(comment({{"op", "add"}, {"id", owned}, {"text", "x"}, {"author", 5}}).at("author"), "ada");
  // Without an owner to fall back to, the author stays empty.
  EXPECT_EQ(comment({{"op", "add"}, {"id", plain}, {"text", "x"}}).at("author"), "");
  EXPECT_EQ(comment({{"op", "add"}, {"id", plain}, {"text", "y"}, {"author", " bo "}}).at("author"), "bo");
  EXPECT_EQ(comment({{"op", "list"}, {"id", owned}}).at("comments").at(0), added);

  EXPECT_EQ(comment_error({{"op", "add"}, {"id", owned}, {"text", "  "}}), "field 'text' must not be empty");
  // Adding tells an id of the wrong form from a well-formed one that does not exist.
  EXPECT_EQ(comment_error({{"op", "add"}, {"id", "foo"}, {"text", "t"}}), "Malformed issue id 'foo'");
  EXPECT_EQ(comment_error({{"op", "add"}, {"id", "ISS-99"}, {"text", "t"}}), "Issue ISS-99 not found");
}

TEST_F(CommentToolTest, TheIndexIsAnUnsignedIntegerInRange) {
  for (const char* text : {"first", "second", "third"}) {
    ASSERT_TRUE(comment({{"op", "add"}, {"id", owned}, {"text", text}}).is_object());
  }
  const auto not_an_index = [](std::string_view sent) {
    return "field 'index' must be a non-negative integer, not " + std::string(sent) +
           "; send a whole number without quotes";
  };
  // Numbers are quoted in the message as sent, other values by their type. Three comments have
  // indexes 0 to 2, so 3 is the first one out of range.
  const std::vector<std::pair<Json, std::string>> rows = {
      {Json(-1), not_an_index("-1")},
      {Json(1.5), not_an_index("1.5")},
      {Json(1.0), not_an_index("1.0")},
      {Json("1"), not_an_index("string")},
      {Json(true), not_an_index("boolean")},
      {Json(nullptr), not_an_index("null")},
      {Json::array({1}), not_an_index("array")},
      {Json(3), "Comment index 3 out of range for " + owned},
  };
  for (const auto& [index, message] : rows) {
    SCOPED_TRACE(index.dump());
    // These refused calls must leave the comments alone, as the checks after the loop count on all
    // three.
    EXPECT_EQ(comment_error({{"op", "edit"}, {"id", owned}, {"index", index}, {"text", "t"}}), message);
    EXPECT_EQ(comment_error({{"op", "remove"}, {"id", owned}, {"index", index}}), message);
  }
  // A missing index is named before the text is looked at.
  EXPECT_EQ(comment_error({{"op", "edit"}, {"id", owned}}), "missing required field 'index' (received keys: id)");

  // Index 1 is the second comment. An edit replaces only its text and keeps time and author.
  const Json before = comment({{"op", "list"}, {"id", owned}}).at("comments").at(1);
  const Json edited = comment({{"op", "edit"}, {"id", owned}, {"index", 1}, {"text", "  changed  "}});
  EXPECT_EQ(edited, (Json{{"at", before.at("at")}, {"author", before.at("author")}, {"text", "changed"}}));

  const Json removed = comment({{"op", "remove"}, {"id", owned}, {"index", 0}});
  EXPECT_EQ(removed.at("text"), "first");
  EXPECT_EQ(texts(owned), (std::vector<std::string>{"changed", "third"}));
  // After the removal the third comment moved from index 2 to 1, so index 2 no longer exists.
  EXPECT_EQ(comment_error({{"op", "remove"}, {"id", owned}, {"index", 2}}),
            "Comment index 2 out of range for " + owned);
}

}  // namespace
