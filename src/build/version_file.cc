/*
 * Turns a configured four-part version into the text of the VERSION file and writes it out.
 * VersionFileFor looks up the build entry for the target OS and has VersionFileContent parse its
 * version with a scanner that walks the text from left to right. The result is a VersionFile,
 * which WriteVersionFile prints and stores. Parsing and writing are separate steps, so a bad
 * version is reported before the file is touched.
 */
#include "build/version_file.h"

#include <cctype>
#include <charconv>
#include <cstdint>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/path.h"
#include "dir/dir.h"

namespace orvo::build {

namespace {

// Reads "%d.%d.%d.%d" the way a scanf-style reader does: an optional sign
// and decimal digits per number, the dots matched literally, anything after
// the fourth number ignored.
class VersionScanner {
 public:
  explicit VersionScanner(std::string_view text) : text_(text) {}

  // Blanks are skipped before a number but not before a dot: "1. 2.3.4" reads, while "1 .2.3.4"
  // fails in Dot(). A failed call may already have moved pos_, so a scanner is not reused after an
  // error.
  Result<std::int64_t> Number() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    if (pos_ >= text_.size()) return Failf("unexpected EOF");
    size_t start = pos_;
    if (text_[pos_] == '+' || text_[pos_] == '-') ++pos_;
    size_t digits = pos_;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    if (pos_ == digits) return Failf("expected integer");
    std::string_view token = text_.substr(start, pos_ - start);
    // from_chars takes a leading minus but rejects a plus, so the plus is cut off here: "+07" is
    // parsed as "07" and gives 7. The range error still shows the token as written.
    std::string_view number = token.front() == '+' ? token.substr(1) : token;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range) {
      return Failf("strconv.ParseInt: parsing \"{}\": value out of range", token);
    }
    if (ec != std::errc() || end != number.data() + number.size()) return Failf("expected integer");
    return value;
  }

  Status Dot() {
    if (pos_ >= text_.size()) return Failf("unexpected EOF");
    if (text_[pos_] != '.') return Failf("input does not match format");
    ++pos_;
    return Ok();
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

Result<std::string> VersionFileContent(std::string_view orvoVersion) {
  VersionScanner scan(orvoVersion);
  std::int64_t numbers[4] = {};
  for (int i = 0; i < 4; ++i) {
    // A dot comes before each number but the first, so "1.2" stops at i = 2 with "unexpected EOF".
    if (i > 0) ORVO_TRY(scan.Dot());
    ORVO_ASSIGN_OR_RETURN(numbers[i], scan.Number());
  }
  return fmt::format("MAJOR={}\nMINOR={}\nBUILD={}\nPATCH={}", numbers[0], numbers[1], numbers[2],
                     numbers[3]);
}

Result<VersionFile> VersionFileFor(const config::Config& config, const types::OS& targetOS) {
  ORVO_ASSIGN_OR_RETURN(config::BuildConfig buildConfig, config::GetBuildConfig(config, targetOS));
  VersionFile file;
  ORVO_ASSIGN_OR_WRAP(file.content, VersionFileContent(buildConfig.OrvoVersion),
                      "failed to parse Orvo version");
  file.chromiumVersion = std::move(buildConfig.ChromiumVersion);
  file.orvoVersion = std::move(buildConfig.OrvoVersion);
  return file;
}

Status WriteVersionFile(const VersionFile& file) {
  fmt::print("   Chromium Version: {}\n", file.chromiumVersion);
  fmt::print("   Orvo Version: {}\n", file.orvoVersion);
  // Chromium turns this file into generated headers: a new file time alone
  // would recompile everything that includes them.
  ORVO_TRY(base::WriteFileIfChanged(base::JoinPath(dir::OrvoDir(), std::string_view("VERSION")), file.content,
                                    0644));
  return Ok();
}

}  // namespace orvo::build
