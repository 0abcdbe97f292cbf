/*
 * Turns the map of replaced targets into a line-based text record and back. Saving writes a header
 * and then one space-separated line per target in map order, with paths escaped. Loading checks
 * the header and parses each line strictly, so one bad line fails the whole load instead of
 * dropping an entry. A missing record and an empty map stand for the same state, so saving an
 * empty map removes the file.
 */
#include "override/state.h"

#include <charconv>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "dir/guard.h"

namespace orvo::override {

namespace {

// One line a target: "<target> <source> <original or -> <mode> <written>",
// and " reverted" once a revert put it back,
// the two paths with every byte that is not printable ASCII, and "%",
// written as "%XX", so that any file name fits one field.
constexpr std::string_view kHeader = "orvo override record 1";

// Bytes are taken as unsigned so that those from 0x80 up compare and format as 80 to FF. A space
// becomes %20, a newline %0A and the percent sign %25, which keeps the separators out of the paths
// and lets unescape reverse it exactly.
std::string escape(std::string_view path) {
  std::string out;
  for (unsigned char c : path) {
    if (c <= 0x20 || c >= 0x7f || c == '%') {
      out += fmt::format("%{:02X}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool unescape(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    unsigned value = 0;
    // Both digits must lie inside the text: in "a%4" the sign is at 1, and 1 + 2 reaches the size
    // 3, so it is refused.
    if (i + 2 >= text.size()) return false;
    auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
    // from_chars stops at the first non-hex character without an error, so "%4G" yields 4 and only
    // the end check rejects it.
    if (ec != std::errc() || end != text.data() + i + 3) return false;
    out += static_cast<char>(value);
    i += 2;
  }
  return true;
}

bool parseLine(std::string_view line, std::string& target, Replaced& r) {
  std::vector<std::string> fields = base::Split(line, ' ');
  if (fields.size() == 6 && fields[5] == "reverted") {
    r.reverted = true;
    fields.pop_back();
  }
  if (fields.size() != 5) return false;
  if (!unescape(fields[0], target) || !unescape(fields[1], r.source) || target.empty()) return false;
  r.original = fields[2] == "-" ? "" : fields[2];
  unsigned mode = 0;
  // Octal, matching the {:04o} of SaveState: "0644" comes back as 0644.
  auto [end, ec] = std::from_chars(fields[3].data(), fields[3].data() + fields[3].size(), mode, 8);
  if (ec != std::errc() || end != fields[3].data() + fields[3].size()) return false;
  r.mode = static_cast<mode_t>(mode & 07777);
  r.written = fields[4];
  return !r.written.empty();
}

}  // namespace

std::string StatePath() { return dir::GetOrvoPath(".override-state"); }

Result<ReplacedFiles> LoadState() {
  const std::string path = StatePath();
  if (!base::LookAt(path).there) return ReplacedFiles{};
  auto text = base::ReadWholeFile(path);
  if (!text) return Fail(Wrapf(std::move(text).error(), "failed to read {}", path));
  std::vector<std::string_view> lines = base::SplitLines(*text);
  if (lines.empty() || lines.front() != kHeader)
    return Failf("failed to read {}: not a record of overrides", path);
  ReplacedFiles files;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string target;
    Replaced r;
    if (!parseLine(lines[i], target, r)) return Failf("failed to read {}: line {} is damaged", path, i + 1);
    files[std::move(target)] = std::move(r);
  }
  return files;
}

Status SaveState(const ReplacedFiles& files) {
  // Written from the held source tree like the targets themselves.
  ORVO_ASSIGN_OR_RETURN(auto below, dir::OpenBelowSrc(StatePath()));
  const auto& [tree, rel] = below;
  if (files.empty()) return tree.RemoveFile(rel);
  std::string text = std::string(kHeader) + "\n";
  for (const auto& [target, r] : files) {
    text += fmt::format("{} {} {} {:04o} {}{}\n", escape(target), escape(r.source),
                        r.original.empty() ? "-" : r.original, static_cast<unsigned>(r.mode), r.written,
                        r.reverted ? " reverted" : "");
  }
  return tree.WriteFileAtomically(rel, text, 0644);
}

}  // namespace orvo::override
