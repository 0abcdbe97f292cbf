#include "rebrand/grit_id.h"

#include "rebrand/md5.h"

namespace orvo::rebrand {

namespace {

// The first eight bytes of the MD5, big-endian.
std::uint64_t fingerprint(std::string_view text) {
  Md5Digest digest = Md5Of(text);
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | digest[i];
  return value;
}

}  // namespace

std::uint64_t MessageId(std::string_view text, std::string_view meaning) {
  std::uint64_t id = fingerprint(text);
  if (!meaning.empty()) {
    // grit works on the fingerprints as signed numbers: twice the text's,
    // plus the meaning's, plus one when the text's was negative. Modulo
    // 2^64 that is the same sum on unsigned numbers.
    bool negative = (id >> 63) != 0;
    id = fingerprint(meaning) + (id << 1) + (negative ? 1 : 0);
  }
  return id & 0x7fffffffffffffffULL;
}

}  // namespace orvo::rebrand
