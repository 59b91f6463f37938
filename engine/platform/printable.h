#pragma once
// Makes untrusted text safe to put in a log line.

#include <cstddef>
#include <string>

namespace cove {

/// Copy of text with every byte outside printable ASCII shown as '?', cut to maxLength with "..." appended.
std::string printableExcerpt(const std::string& text, std::size_t maxLength = 120);

/// Length of the well-formed UTF-8 sequence starting at text[i], or 0 when the bytes there are not one.
std::size_t utf8SequenceLength(const std::string& text, std::size_t i);

/// Copy of text safe to print on a terminal, one line: backslash becomes \\, tab, line feed and
/// carriage return \t, \n and \r, other control characters \xNN (C1 controls \u0080..\u009f),
/// and bytes that are not UTF-8 \xNN. Everything else is kept.
std::string escapeControls(const std::string& text);

}  // namespace cove
