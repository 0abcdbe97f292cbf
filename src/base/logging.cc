#include "base/logging.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "base/strings.h"

namespace orvo::logging {

namespace {

int indentLevel = 0;

void Write(std::FILE* stream, std::string_view text) {
  // A failed write to stdout ends the run the way fmt::print does, so that
  // the frame reports it; stderr is only ever written on a best effort.
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() && stream == stdout) {
    throw std::system_error(errno, std::generic_category(), "write");
  }
}

}  // namespace

void Indent() { ++indentLevel; }

void Outdent() {
  if (indentLevel > 0) --indentLevel;
}

void ResetIndent() { indentLevel = 0; }

void InfoText(std::string_view text) {
  for (int i = 0; i < indentLevel; ++i) Write(stdout, "  ");
  Write(stdout, text);
}

Error StdoutError(int err) {
  return Errorf("failed to write to standard output: {}", base::ErrnoText(err != 0 ? err : EIO));
}

std::string DiagPrefix() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  size_t n = std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S ", &local);
  return std::string(buffer, n);
}

void DiagText(std::string_view text) {
  std::string line = DiagPrefix();
  line.append(text);
  if (line.back() != '\n') line.push_back('\n');
  StderrText(line);
}

void StderrText(std::string_view text) {
  std::fflush(stdout);
  Write(stderr, text);
  std::fflush(stderr);
}

}  // namespace orvo::logging
