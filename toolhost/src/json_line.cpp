/*
 * Parses one JSON text into a tree while limiting its nesting and saving the digits of a top-level
 * id too large for 64 bits. The parser's events go to a handler that checks them and passes them
 * on to the library's tree builder. The caller carries the saved digits from the parse to the
 * writing functions, which use them in place of the tree's rounded float.
 */
#include "toolhost/src/json_line.hpp"

#include <nlohmann/json.hpp>

namespace toolhost::json_line {

namespace {

using DomParser = nlohmann::detail::json_sax_dom_parser<Json>;

// The JSON type's own tree builder, with a depth limit and the raw text of a large id.
class BoundedSax {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit BoundedSax(Json& root) : dom_(root, false) {}

  bool null() { return value(), dom_.null(); }
  bool boolean(bool v) { return value(), dom_.boolean(v); }
  bool number_integer(number_integer_t v) { return value(), dom_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) { return value(), dom_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& text) {
    // An integer beyond 64 bits arrives here as a float with its source text, so
    // 18446744073709551616 is kept while 1.5 and 1e3 are not. This must come before value(), which
    // clears id_next_.
    if (depth_ == 1 && id_next_ && text.find_first_of(".eE") == string_t::npos) raw_id = text;
    value();
    return dom_.number_float(v, text);
  }
  bool string(string_t& v) { return value(), dom_.string(v); }
  bool binary(binary_t& v) { return value(), dom_.binary(v); }
  bool start_object(std::size_t len) {
    value();
    if (++depth_ > kMaxDepth) return too_deep();
    return dom_.start_object(len);
  }
  bool key(string_t& k) {
    if (depth_ == 1) {
      id_next_ = k == "id";
      // Of duplicate "id" keys the tree keeps the last value, so digits saved for an earlier one
      // must not outlive it.
      if (id_next_) raw_id.clear();
    }
    return dom_.key(k);
  }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t len) {
    value();
    if (++depth_ > kMaxDepth) return too_deep();
    return dom_.start_array(len);
  }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& ex) {
    if (message.empty()) message = ex.what();
    return false;
  }

  std::string message;
  std::string raw_id;
  bool deep = false;

 private:
  // Any value directly after the id key uses up the mark, so a number inside an id that is an
  // array or object is not taken for the id.
  void value() {
    if (depth_ == 1) id_next_ = false;
  }
  bool too_deep() {
    message = "nesting deeper than 128 levels";
    deep = true;
    return false;
  }

  DomParser dom_;
  std::size_t depth_ = 0;
  bool id_next_ = false;
};

}  // namespace

base::Status parse(std::string_view text, Json& out, Parsed* parsed) {
  BoundedSax sax(out);
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &sax);
  } catch (const std::exception& e) {
    // The tree builder throws only for sizes beyond what a string can hold.
    sax.message = e.what();
  }
  // A failed parse leaves null instead of a half-built tree; raw_id is set only on success and
  // too_deep only on failure.
  if (!ok) {
    out = nullptr;
    if (parsed != nullptr) parsed->too_deep = sax.deep;
    return base::error(sax.message.empty() ? std::string("invalid JSON") : sax.message);
  }
  if (parsed != nullptr) parsed->raw_id = std::move(sax.raw_id);
  return base::ok();
}

std::string id_text(const Json& id, std::string_view raw_id) {
  if (!raw_id.empty()) return std::string(raw_id);
  return base::json::dump_compact(id);
}

std::string dump_with_raw_id(const Json& value, std::string_view raw_id) {
  // With saved digits the object is written member by member, so that they go in unquoted, as the
  // number the client sent.
  if (raw_id.empty() || !value.is_object() || !value.contains("id")) return base::json::dump_compact(value);
  std::string out = "{";
  bool first = true;
  for (const auto& [k, v] : value.items()) {
    if (!first) out += ',';
    first = false;
    out += base::json::dump_compact(Json(k));
    out += ':';
    out += k == "id" ? std::string(raw_id) : base::json::dump_compact(v);
  }
  out += '}';
  return out;
}

}  // namespace toolhost::json_line
