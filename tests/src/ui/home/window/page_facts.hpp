#pragma once
// Reading the mounted page by script evaluation: the texts, classes and attributes of the
// elements a selector matches, as one line a test can compare.

#include <cctype>
#include <chrono>
#include <string>
#include <string_view>

#include "tests/src/ui/host/window_test_host.hpp"

namespace home_window_test {

// The selector as a JavaScript string literal.
inline std::string js_string(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// The text of every element the selector matches, joined with " | ".
inline std::string texts(ui_host_test::MountedWindow& w, std::string_view selector) {
  return w.eval("Array.from(document.querySelectorAll(" + js_string(selector) +
                ")).map(e => e.textContent).join(' | ')");
}

// The class attribute of every match, joined with " | ".
inline std::string classes(ui_host_test::MountedWindow& w, std::string_view selector) {
  return w.eval("Array.from(document.querySelectorAll(" + js_string(selector) +
                ")).map(e => e.getAttribute('class')).join(' | ')");
}

// One attribute of every match (or "-" where it is missing), joined with " | ".
inline std::string attrs(ui_host_test::MountedWindow& w, std::string_view selector, std::string_view name) {
  return w.eval("Array.from(document.querySelectorAll(" + js_string(selector) + ")).map(e => e.hasAttribute(" +
                js_string(name) + ") ? e.getAttribute(" + js_string(name) + ") : '-').join(' | ')");
}

// A case name as a snapshot label: letters and digits, the rest as "-".
inline std::string file_label(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
  }
  return out;
}

// The script's value once it equals `expected`, the main loop running in between; its last
// value when it never does within 30 seconds (a bound for a fault, not a pace: a loaded
// machine may take long).
inline std::string wait_for(ui_host_test::MountedWindow& w, const std::string& script, const std::string& expected) {
  std::string value;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (true) {
    value = w.eval(script);
    if (value == expected || std::chrono::steady_clock::now() >= deadline) break;
    w.pump(std::chrono::milliseconds(20));
  }
  return value;
}

inline int count(ui_host_test::MountedWindow& w, std::string_view selector) {
  return std::stoi(w.eval("String(document.querySelectorAll(" + js_string(selector) + ").length)"));
}

// A live property (value, selectedIndex, disabled) of the first match.
inline std::string property(ui_host_test::MountedWindow& w, std::string_view selector, std::string_view name) {
  return w.eval("String(document.querySelector(" + js_string(selector) + ")[" + js_string(name) + "])");
}

}  // namespace home_window_test
