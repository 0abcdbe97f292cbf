#pragma once

// MD5 (RFC 1321). grit keys every translation by the MD5 of its message's
// text, so the tool must compute it exactly as grit does; it also serves as
// the content fingerprint of the files the rebranding writes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvo::rebrand {

using Md5Digest = std::array<std::uint8_t, 16>;

class Md5 {
 public:
  Md5();
  void Update(std::string_view data);
  // The digest of everything given so far; the object is spent afterwards.
  Md5Digest Finish();

 private:
  void block(const std::uint8_t* data);

  std::array<std::uint32_t, 4> state_;
  std::uint64_t length_ = 0;  // bytes seen
  std::array<std::uint8_t, 64> buffer_{};
  size_t buffered_ = 0;
};

Md5Digest Md5Of(std::string_view data);
// 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view data);

}  // namespace orvo::rebrand
