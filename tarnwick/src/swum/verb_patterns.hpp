#pragma once
// One-sentence phrases for a leading verb and the words after it.

#include <string>
#include <string_view>

namespace tarnwick::swum::verb_patterns {

// The verb (a lower-case word, compared exactly) picks the template of the object phrase;
// an empty object gives "Implements <verb> functionality.".
std::string expand_verb_pattern(std::string_view verb, std::string_view object);

}  // namespace tarnwick::swum::verb_patterns
