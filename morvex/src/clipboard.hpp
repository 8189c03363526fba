#pragma once
// Handing a text meant for an AI chat to a file, to standard output or to the desktop
// clipboard (the CLIPBOARD selection of X11, through `xclip`), and the chat bundle.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.hpp"

namespace morvex::clipboard {

struct DeliveryOptions {
  std::optional<std::filesystem::path> output;  // write the text to this file
  bool stdout = false;                          // write the text to standard output
  // When the clipboard fails, standard output instead, unless `output` or `stdout` is set.
  bool fallback_to_stdout = false;
  bool copy_to_clipboard = false;  // a failure is reported in the outcome, never as an error
};

struct DeliveryOutcome {
  std::optional<std::filesystem::path> written_to;
  std::optional<std::string> clipboard_error;
  bool printed = false;
  bool copied = false;

  friend bool operator==(const DeliveryOutcome&, const DeliveryOutcome&) = default;
};

// The file first (atomically; an existing target that is not a regular file, such as
// /dev/null or a FIFO, is written in place), then standard output, then the clipboard.
// Fails only when the file cannot be written ("Failed to write {}: {}"), and then does
// nothing else. Failed writes to standard output are ignored.
base::Result<DeliveryOutcome> emit(std::string_view text, const DeliveryOptions& options);

// The closing report line of each way a chat text went out; `written` holds "{}" for the
// file's path.
struct ReportLines {
  std::string copied;
  std::string written;
  std::string printed;
};

// How the chat commands deliver: to the file and/or standard output when either is asked
// for, else to the clipboard with standard output as the fallback. Then reports on
// standard error: "! Clipboard unavailable: {}" when a copy failed, and the line of the
// way the text went (copied, else written to the file, else printed). Fails only as
// `emit` does.
base::Status deliver_chat_text(std::string_view text, bool to_stdout, const std::optional<std::filesystem::path>& output,
                               const ReportLines& lines);

// Puts the text on the CLIPBOARD selection through `xclip -selection clipboard -i`, whose
// background child keeps serving it after this process ends. "Failed to access clipboard:
// {}" without a display, without `xclip`, or when it cannot open the display; "Failed to
// copy to clipboard: {}" otherwise; the cause is xclip's own words or the system's.
base::Status copy(std::string_view text);

// The map text, a line feed and the protocol text when there is one, and a final line feed.
std::string build_chat_payload(std::string_view map_text, std::string_view protocol_text);

}  // namespace morvex::clipboard
