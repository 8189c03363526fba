/*
 * Turns text into BERT token ids as a JSON definition describes. `parse_tokenizer` fills a
 * `Tokenizer` through the `read_*` helpers and refuses model, normaliser, pre-tokeniser and
 * post-processor types it does not handle. `encode` then cuts added tokens out of the raw text and
 * passes the stretches between them to `encode_plain`, which decodes, normalises, splits into
 * words and runs `word_piece` on them. The special ids go around the result at the end. Encoding
 * only reads the `Tokenizer`, and an id limit is passed down so that splitting stops early on long
 * texts.
 */
#include "src/model/issue_search/embed_tokenizer.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include "base/src/unicode.hpp"

namespace olvet::model::issue_search::embed_tokenizer {

namespace {

using nlohmann::json;

// Covers ideographs only: kana and Hangul lie outside these ranges, so `normalize_u32` puts no
// blanks around them and they stay joined in words as other letters do.
bool is_cjk(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x2A700 && c <= 0x2B73F) ||
         (c >= 0x2B740 && c <= 0x2B81F) || (c >= 0x2B820 && c <= 0x2CEAF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

bool is_bert_white_space(char32_t c) {
  return c == U'\t' || c == U'\n' || c == U'\r' || base::unicode::is_white_space(c);
}

bool is_bert_control(char32_t c) {
  // These three are control characters by category; without this line they would be dropped
  // instead of turned into blanks, and the words on either side of a line break would run
  // together.
  if (c == U'\t' || c == U'\n' || c == U'\r') return false;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

bool is_bert_punctuation(char32_t c) {
  // In ASCII every visible sign that is not a letter or digit counts, including `$`, `+` and `~`,
  // which Unicode files under symbols and `u_ispunct` would miss. Beyond ASCII only Unicode
  // punctuation counts, so `€` stays part of a word.
  if (c < 0x80) {
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
           (c >= 123 && c <= 126);
  }
  return u_ispunct(static_cast<UChar32>(c)) != 0;
}

std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(base::unicode::decode_utf8(text, pos));
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) base::unicode::append_utf8(out, c);
  return out;
}

void append_utf16_as_u32(const icu::UnicodeString& s, std::u32string& out) {
  // ICU text is UTF-16: a code point above U+FFFF takes two units, so the index moves by
  // `U16_LENGTH` and not by one.
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    out.push_back(static_cast<char32_t>(c));
    i += U16_LENGTH(c);
  }
}

// Decomposes to NFD and drops the non-spacing marks: U+00E9 becomes `e` plus U+0301, and only `e`
// is kept. The result is not composed again, so a Hangul syllable such as U+AC00 comes out as two
// code points. If ICU fails, the text is returned unchanged.
std::u32string strip_accents(const std::u32string& text) {
  if (std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; })) return text;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return text;
  icu::UnicodeString s;
  for (char32_t c : text) s.append(static_cast<UChar32>(c));
  icu::UnicodeString decomposed = nfd->normalize(s, status);
  if (U_FAILURE(status)) return text;
  std::u32string all;
  append_utf16_as_u32(decomposed, all);
  std::u32string out;
  out.reserve(all.size());
  for (char32_t c : all) {
    if (u_charType(static_cast<UChar32>(c)) != U_NON_SPACING_MARK) out.push_back(c);
  }
  return out;
}

// Each code point lower-cased alone: full mappings, no context (so no final sigma).
std::u32string lower_case(const std::u32string& text) {
  std::u32string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(c >= U'A' && c <= U'Z' ? c + 32 : c);
      continue;
    }
    // One code point needs at most two UTF-16 units. Its mapping can give more than one code
    // point: U+0130 becomes `i` plus U+0307, hence the loop over the result.
    UChar in[2];
    int32_t n = 0;
    UBool error = false;
    U16_APPEND(in, n, 2, static_cast<UChar32>(c), error);
    UChar lowered[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t len = u_strToLower(lowered, 8, in, n, "", &status);
    if (U_FAILURE(status) || error) {
      out.push_back(c);
      continue;
    }
    for (int32_t i = 0; i < len;) {
      UChar32 l;
      U16_NEXT(lowered, i, len, l);
      out.push_back(static_cast<char32_t>(l));
    }
  }
  return out;
}

std::u32string normalize_u32(const Tokenizer& t, std::u32string text) {
  if (!t.normalize) return text;
  if (t.clean_text) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) {
      // The control test comes first, so U+000B, a control character that Unicode also counts as
      // white space, is dropped and not turned into a blank.
      if (c == 0 || c == 0xFFFD || is_bert_control(c)) continue;
      out.push_back(is_bert_white_space(c) ? U' ' : c);
    }
    text = std::move(out);
  }
  if (t.handle_chinese_chars) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) {
      if (is_cjk(c)) {
        // The blanks make each ideograph a word of its own when `encode_plain` splits the text: an
        // ideograph between `a` and `b` gives three words, not one.
        out.push_back(U' ');
        out.push_back(c);
        out.push_back(U' ');
      } else {
        out.push_back(c);
      }
    }
    text = std::move(out);
  }
  if (t.strip_accents) text = strip_accents(text);
  if (t.lowercase) text = lower_case(text);
  return text;
}

// WordPiece of one word, appended to `ids`.
void word_piece(const Tokenizer& t, std::u32string_view word, std::vector<std::uint32_t>& ids) {
  // Counts code points, not bytes. The cap also bounds the search below, which may try about n * n
  // / 2 pieces for a word of n code points.
  if (word.size() > t.max_input_chars_per_word) {
    ids.push_back(t.unk_id);
    return;
  }
  // The word's UTF-8 bytes once, with the byte offset of every code point.
  std::string bytes;
  std::vector<std::size_t> offsets;
  offsets.reserve(word.size() + 1);
  for (char32_t c : word) {
    offsets.push_back(bytes.size());
    base::unicode::append_utf8(bytes, c);
  }
  // The extra entry lets `offsets[end]` work when `end` is the word's length: for `éa` the offsets
  // are 0, 2 and 3.
  offsets.push_back(bytes.size());
  // Held back until the whole word is covered, so a word that fails halfway gives one `unk_id` and
  // none of its pieces.
  std::vector<std::uint32_t> pieces;
  std::string candidate;
  std::size_t start = 0;
  // Greedy longest match: each round starts with the rest of the word and shortens it from the
  // right. With prefix `##` and the vocabulary `un`, `##aff`, `##able`, the word `unaffable` gives
  // `un` (end 2), `##aff` (end 5) and `##able` (end 9). There is no backtracking: if nothing fits
  // at `start`, the word is unknown even when a shorter earlier piece would have worked.
  while (start < word.size()) {
    std::size_t end = word.size();
    bool found = false;
    while (end > start) {
      candidate.assign(start > 0 ? t.continuing_subword_prefix : std::string_view());
      candidate.append(bytes, offsets[start], offsets[end] - offsets[start]);
      auto it = t.vocab.find(candidate);
      if (it != t.vocab.end()) {
        pieces.push_back(it->second);
        found = true;
        break;
      }
      --end;
    }
    if (!found) {
      ids.push_back(t.unk_id);
      return;
    }
    start = end;
  }
  ids.insert(ids.end(), pieces.begin(), pieces.end());
}

// Normalises, pre-tokenises and WordPieces a stretch of text without added tokens,
// stopping once `ids` holds `limit` ids.
void encode_plain(const Tokenizer& t, std::string_view text, std::vector<std::uint32_t>& ids,
                  std::size_t limit) {
  const std::u32string normal = normalize_u32(t, decode(text));
  std::size_t i = 0;
  while (i < normal.size() && ids.size() < limit) {
    const char32_t c = normal[i];
    if (is_bert_white_space(c)) {
      ++i;
    } else if (is_bert_punctuation(c)) {
      // A punctuation mark is a word by itself, so `don't` becomes `don`, `'` and `t`.
      word_piece(t, std::u32string_view(normal).substr(i, 1), ids);
      ++i;
    } else {
      std::size_t j = i;
      while (j < normal.size() && !is_bert_white_space(normal[j]) &&
             !is_bert_punctuation(normal[j])) {
        ++j;
      }
      word_piece(t, std::u32string_view(normal).substr(i, j - i), ids);
      i = j;
    }
  }
  // One word can add several ids and pass the limit, because the loop tests it only between words;
  // the surplus is cut here.
  if (ids.size() > limit) ids.resize(limit);
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// --- reading the definition ---

base::Result<bool> read_bool(const json& obj, const char* key, bool fallback) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) return base::error(fmt::format("\"{}\" is not true or false", key));
  return it->get<bool>();
}

base::Result<std::uint32_t> read_id(const json& v, std::string_view what) {
  // The type is tested first because `get` on a value that is no number would throw; the bound
  // makes the cast below lossless.
  if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 0xFFFFFFFFull) {
    return base::error(fmt::format("{} is not a token id", what));
  }
  return static_cast<std::uint32_t>(v.get<std::uint64_t>());
}

base::Status read_normalizer(const json& n, Tokenizer& t) {
  if (n.is_null()) return base::ok();
  if (!n.is_object()) return base::error("\"normalizer\" is not an object");
  const auto type = n.value("type", std::string());
  if (type != "BertNormalizer") {
    return base::error(fmt::format("normalizer \"{}\" is not supported (only BertNormalizer)", type));
  }
  t.normalize = true;
  auto clean = read_bool(n, "clean_text", true);
  auto chinese = read_bool(n, "handle_chinese_chars", true);
  auto lower = read_bool(n, "lowercase", true);
  if (!clean) return clean.error();
  if (!chinese) return chinese.error();
  if (!lower) return lower.error();
  // Falls back to the value of `lowercase`, so that must be read and checked first: with
  // `lowercase` false and no `strip_accents`, accents stay.
  auto strip = read_bool(n, "strip_accents", *lower);
  if (!strip) return strip.error();
  t.clean_text = *clean;
  t.handle_chinese_chars = *chinese;
  t.lowercase = *lower;
  t.strip_accents = *strip;
  return base::ok();
}

base::Status read_model(const json& m, Tokenizer& t) {
  if (!m.is_object()) return base::error("\"model\" is not an object");
  if (m.contains("type") && m["type"] != "WordPiece") {
    return base::error("the model is not WordPiece");
  }
  auto vocab = m.find("vocab");
  if (vocab == m.end() || !vocab->is_object()) {
    return base::error("the model has no \"vocab\" object");
  }
  for (const auto& [token, v] : vocab->items()) {
    auto id = read_id(v, fmt::format("vocabulary entry \"{}\"", token));
    if (!id) return id.error();
    t.vocab[token] = *id;
  }
  auto unk = m.find("unk_token");
  if (unk == m.end() || !unk->is_string()) return base::error("the model has no \"unk_token\"");
  // Looked up only after the vocabulary is filled. A word that cannot be pieced together falls
  // back to this id, so a definition without it is refused.
  auto unk_it = t.vocab.find(unk->get<std::string>());
  if (unk_it == t.vocab.end()) {
    return base::error(fmt::format("the unknown token \"{}\" is not in the vocabulary",
                                   unk->get<std::string>()));
  }
  t.unk_id = unk_it->second;
  if (auto p = m.find("continuing_subword_prefix"); p != m.end() && !p->is_null()) {
    if (!p->is_string()) return base::error("\"continuing_subword_prefix\" is not a text");
    t.continuing_subword_prefix = p->get<std::string>();
  }
  if (auto p = m.find("max_input_chars_per_word"); p != m.end() && !p->is_null()) {
    if (!p->is_number_unsigned()) {
      return base::error("\"max_input_chars_per_word\" is not a non-negative integer");
    }
    t.max_input_chars_per_word = p->get<std::size_t>();
  }
  return base::ok();
}

base::Status read_added_tokens(const json& a, Tokenizer& t) {
  if (a.is_null()) return base::ok();
  if (!a.is_array()) return base::error("\"added_tokens\" is not an array");
  for (const auto& e : a) {
    if (!e.is_object()) return base::error("an added token is not an object");
    AddedToken tok;
    auto content = e.find("content");
    // Empty content must be refused: it would match at every position in `encode` and never move
    // the scan forward.
    if (content == e.end() || !content->is_string() || content->get<std::string>().empty()) {
      return base::error("an added token has no \"content\" text");
    }
    tok.content = content->get<std::string>();
    auto id = e.find("id");
    if (id == e.end()) return base::error(fmt::format("added token \"{}\" has no id", tok.content));
    auto n = read_id(*id, fmt::format("the id of added token \"{}\"", tok.content));
    if (!n) return n.error();
    tok.id = *n;
    auto l = read_bool(e, "lstrip", false);
    auto r = read_bool(e, "rstrip", false);
    if (!l) return l.error();
    if (!r) return r.error();
    tok.lstrip = *l;
    tok.rstrip = *r;
    t.added_tokens.push_back(std::move(tok));
  }
  // Longest first, so a scan takes the longest token that matches at a place.
  std::stable_sort(t.added_tokens.begin(), t.added_tokens.end(),
                   [](const AddedToken& x, const AddedToken& y) {
                     return x.content.size() > y.content.size();
                   });
  return base::ok();
}

base::Result<std::vector<std::uint32_t>> special_ids(const json& specials, const std::string& name) {
  if (!specials.is_object()) return base::error("\"special_tokens\" is not an object");
  auto it = specials.find(name);
  if (it == specials.end() || !it->is_object()) {
    return base::error(fmt::format("the template names \"{}\", which \"special_tokens\" lacks", name));
  }
  auto ids = it->find("ids");
  if (ids == it->end() || !ids->is_array()) {
    return base::error(fmt::format("special token \"{}\" has no \"ids\" array", name));
  }
  std::vector<std::uint32_t> out;
  for (const auto& v : *ids) {
    auto id = read_id(v, fmt::format("an id of special token \"{}\"", name));
    if (!id) return id.error();
    out.push_back(*id);
  }
  return out;
}

base::Result<std::uint32_t> pair_id(const json& p, const char* key) {
  auto it = p.find(key);
  if (it == p.end() || !it->is_array() || it->size() != 2) {
    return base::error(fmt::format("\"{}\" is not a [token, id] pair", key));
  }
  return read_id((*it)[1], fmt::format("the id of \"{}\"", key));
}

// Reduces the post-processor to ids before and ids after the text. A template of `[CLS]`,
// sequence, `[SEP]` puts the ids of `[CLS]` in `prefix_ids` and those of `[SEP]` in `suffix_ids`.
// Null means no ids are added here, and of a template only the form for a single text is read.
base::Status read_post_processor(const json& p, Tokenizer& t) {
  if (p.is_null()) return base::ok();
  if (!p.is_object()) return base::error("\"post_processor\" is not an object");
  const auto type = p.value("type", std::string());
  if (type == "BertProcessing" || type == "RobertaProcessing") {
    auto cls = pair_id(p, "cls");
    auto sep = pair_id(p, "sep");
    if (!cls) return cls.error();
    if (!sep) return sep.error();
    t.prefix_ids = {*cls};
    t.suffix_ids = {*sep};
    return base::ok();
  }
  if (type != "TemplateProcessing") {
    return base::error(fmt::format("post-processor \"{}\" is not supported", type));
  }
  auto single = p.find("single");
  if (single == p.end() || !single->is_array()) {
    return base::error("the template has no \"single\" array");
  }
  const json specials = p.value("special_tokens", json::object());
  bool seen_sequence = false;
  for (const auto& item : *single) {
    if (!item.is_object() || item.size() != 1) {
      return base::error("a template piece is not a SpecialToken or a Sequence");
    }
    if (item.contains("Sequence")) {
      if (seen_sequence) return base::error("the single template holds two sequences");
      seen_sequence = true;
      continue;
    }
    auto special = item.find("SpecialToken");
    // find, not operator[]: on a const value a missing key reads out of bounds.
    const json* id = nullptr;
    if (special != item.end() && special->is_object()) {
      if (auto found = special->find("id"); found != special->end() && found->is_string()) id = &*found;
    }
    if (id == nullptr) return base::error("a template piece is not a SpecialToken or a Sequence");
    auto ids = special_ids(specials, id->get<std::string>());
    if (!ids) return ids.error();
    auto& to = seen_sequence ? t.suffix_ids : t.prefix_ids;
    to.insert(to.end(), ids->begin(), ids->end());
  }
  if (!seen_sequence) return base::error("the single template has no sequence");
  return base::ok();
}

}  // namespace

// Covers every id `encode` can emit, so comparing this one value with the model's `vocab_size` is
// enough to meet the rule `embed_pooled` sets for ids.
std::uint32_t Tokenizer::max_id() const {
  std::uint32_t m = unk_id;
  for (const auto& [token, id] : vocab) m = std::max(m, id);
  for (const auto& a : added_tokens) m = std::max(m, a.id);
  for (auto id : prefix_ids) m = std::max(m, id);
  for (auto id : suffix_ids) m = std::max(m, id);
  return m;
}

base::Result<Tokenizer> parse_tokenizer(std::string_view text) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) return base::error("the file is not JSON");
  if (!j.is_object()) return base::error("the file is not a JSON object");
  Tokenizer t;
  // A missing part arrives as JSON null: the normaliser, the added tokens and the post-processor
  // accept that as absent, while the model and the pre-tokeniser are required.
  if (auto s = read_model(j.value("model", json()), t); !s) return s.error();
  if (auto s = read_normalizer(j.value("normalizer", json()), t); !s) return s.error();
  const json pre = j.value("pre_tokenizer", json());
  if (!pre.is_object() || pre.value("type", std::string()) != "BertPreTokenizer") {
    return base::error("the pre-tokenizer is not BertPreTokenizer");
  }
  if (auto s = read_added_tokens(j.value("added_tokens", json()), t); !s) return s.error();
  if (auto s = read_post_processor(j.value("post_processor", json()), t); !s) return s.error();
  return t;
}

// Normalises the whole text, added tokens included, whereas `encode` cuts those out before it
// normalises.
std::string normalize_text(const Tokenizer& tokenizer, std::string_view text) {
  return encode_utf8(normalize_u32(tokenizer, decode(text)));
}

std::vector<std::uint32_t> encode(const Tokenizer& t, std::string_view text,
                                  std::size_t max_tokens) {
  const std::size_t specials = t.prefix_ids.size() + t.suffix_ids.size();
  // Room left after the special ids: 512 with two specials leaves 510. The test avoids an unsigned
  // wrap; with `max_tokens` 1 the limit is 0 and the two special ids are still returned.
  const std::size_t limit = max_tokens > specials ? max_tokens - specials : 0;
  std::vector<std::uint32_t> content;
  std::size_t plain_start = 0;
  std::size_t pos = 0;
  while (pos < text.size() && content.size() < limit) {
    const AddedToken* hit = nullptr;
    // Matched against the bytes of the raw text, before normalisation, so case counts. The first
    // hit is the longest, because `read_added_tokens` sorted the list.
    for (const auto& a : t.added_tokens) {
      if (text.compare(pos, a.content.size(), a.content) == 0) {
        hit = &a;
        break;
      }
    }
    if (hit == nullptr) {
      ++pos;
      continue;
    }
    // `lstrip` gives the blanks before the token to the token, but not past `plain_start`, where
    // the previous token ended.
    std::size_t before_end = pos;
    if (hit->lstrip) {
      while (before_end > plain_start && is_ascii_space(text[before_end - 1])) --before_end;
    }
    encode_plain(t, text.substr(plain_start, before_end - plain_start), content, limit);
    if (content.size() < limit) content.push_back(hit->id);
    pos += hit->content.size();
    if (hit->rstrip) {
      while (pos < text.size() && is_ascii_space(text[pos])) ++pos;
    }
    plain_start = pos;
  }
  // Handles the text after the last added token, or all of it when none was found.
  if (content.size() < limit) {
    encode_plain(t, text.substr(plain_start), content, limit);
  }
  std::vector<std::uint32_t> ids;
  ids.reserve(specials + content.size());
  ids.insert(ids.end(), t.prefix_ids.begin(), t.prefix_ids.end());
  ids.insert(ids.end(), content.begin(), content.end());
  ids.insert(ids.end(), t.suffix_ids.begin(), t.suffix_ids.end());
  return ids;
}

}  // namespace olvet::model::issue_search::embed_tokenizer
