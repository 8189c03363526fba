// Which exported names a file's map entry shows.

#include "morvex/src/export_rank.hpp"

#include <gtest/gtest.h>

namespace rank = morvex::export_rank;
using Names = std::vector<std::string>;

TEST(ExportRank, FilteringAndFallback) {
  struct Case {
    Names exports;
    const char* stem;
    Names pinned;
    Names out;
  } cases[] = {
      {{}, "x", {}, {}},
      // One acceptable name: the exports in their own order, short and generic included.
      {{"new", "get", "ok", "a_very_long_name", "init", "x"}, "f", {}, {"new", "get", "ok", "a_very_long_name"}},
      // The stem's own name is dropped only when it starts in lower case.
      {{"lexer", "Lexer", "tokenize"}, "Lexer", {}, {"Lexer", "tokenize"}},
      {{"load", "read_all", "write_all"}, "loader", {}, {"read_all", "write_all"}},
      {{"parse", "read_all"}, "parser", {}, {"read_all", "parse"}},
      {{"scan", "walk_tree"}, "scanning", {}, {"walk_tree", "scan"}},
      {{"Error", "Default", "WARNING", "as_ref", "parse_it"}, "m", {}, {"Error", "Default", "WARNING", "as_ref"}},
      // A repeated candidate is ranked once per occurrence.
      {{"render_page", "render_page", "parse_file"}, "m", {}, {"parse_file", "render_page", "render_page"}},
      // Pinned names first, never twice, at most two; unknown ones ignored.
      {{"Reader", "Writer", "Closer", "parse_file", "parse_line", "render_page"},
       "io",
       {"Missing", "Writer", "Reader", "Closer"},
       {"Writer", "Reader", "render_page", "parse_file"}},
      {{"Reader", "Writer", "Closer", "ok"}, "io", {"Reader", "Writer", "Closer"}, {"Reader", "Writer", "Closer", "ok"}},
      {{"Reader", "a", "b", "c", "d"}, "io", {"Reader"}, {"Reader", "a", "b", "c"}},
      {{"Reader", "Writer", "a", "b", "c", "d"}, "io", {"Reader", "Writer"}, {"Reader", "Writer", "a", "b", "c"}},
      {{"ÉCRIRE", "émettre", "lire_tout"}, "émettre", {}, {"lire_tout", "ÉCRIRE"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rank::filter_and_rank_exports_pinned(c.exports, c.stem, c.pinned), c.out) << c.stem;
  }
}

TEST(ExportRank, Rarity) {
  EXPECT_EQ(rank::rank_by_rarity({"parse_file", "parse_line", "render_page"}),
            (Names{"render_page", "parse_file", "parse_line"}));
  EXPECT_EQ(rank::rank_by_rarity({"e", "d", "c", "b", "a"}), (Names{"a", "b", "c", "d"}));
  EXPECT_EQ(rank::rank_by_rarity({}), Names{});
  EXPECT_EQ(rank::rank_by_rarity({"____", "read_file"}), (Names{"read_file", "____"}));
  EXPECT_EQ(rank::rank_by_rarity({"read_read", "read_file", "write"}), (Names{"read_file", "read_read", "write"}));
}
