#pragma once

// The id grit gives a message, by which every .xtb file keys the message's
// translations. Change one letter of a message's text and its id changes:
// the translations must then be found again under the new id, or every
// locale falls back to English.

#include <cstdint>
#include <string_view>

namespace orvo::rebrand {

// grit's id of a message whose presentable text (each placeholder written
// as its upper-cased name, white space at both ends removed) is `text`,
// with the `meaning` attribute folded in when it is not empty: the first
// 64 bits of the MD5 of the UTF-8 text, read big-endian, combined with the
// meaning's own, high bit cleared.
std::uint64_t MessageId(std::string_view text, std::string_view meaning = {});

}  // namespace orvo::rebrand
