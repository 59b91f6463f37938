#pragma once
// Makes untrusted text safe to put in a log line.

#include <cstddef>
#include <string>

namespace cove {

/// Copy of text with every byte outside printable ASCII shown as '?', cut to maxLength with "..." appended.
std::string printableExcerpt(const std::string& text, std::size_t maxLength = 120);

}  // namespace cove
