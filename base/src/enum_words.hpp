#pragma once
// The one table of words for each enumeration: the domain model, the record
// readers and writers and the JSON forms all take an enumeration's words from here.
//
// Specialise EnumWords<E> with `name` (how reader errors name the enumeration)
// and `words` (the stored or JSON word of each enumerator, in enumerator order,
// which must count from 0); add `labels` when people see a second form of the
// word (upper case, capitalised).

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace base::enum_words {

template <class E>
struct EnumWords;

template <class E>
concept Worded = std::is_enum_v<E> && requires {
  { EnumWords<E>::name } -> std::convertible_to<std::string_view>;
  EnumWords<E>::words.size();
};

template <class E>
concept Labelled = Worded<E> && requires { EnumWords<E>::labels.size(); };

namespace detail {

template <class Table>
std::string_view pick(const Table& table, std::size_t index) {
  // Only a cast from a stray integer gets here out of range; the first word stands in.
  return index < table.size() ? table[index] : table[0];
}

}  // namespace detail

template <Worded E>
std::string_view word(E value) {
  return detail::pick(EnumWords<E>::words, static_cast<std::size_t>(value));
}

template <Labelled E>
std::string_view label(E value) {
  static_assert(EnumWords<E>::labels.size() == EnumWords<E>::words.size());
  return detail::pick(EnumWords<E>::labels, static_cast<std::size_t>(value));
}

// Exact, case-sensitive match of a word; nothing for any other text.
template <Worded E>
std::optional<E> from_word(std::string_view text) {
  const auto& words = EnumWords<E>::words;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace base::enum_words
