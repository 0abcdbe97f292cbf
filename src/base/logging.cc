#include "base/logging.h"

#include <cstdio>
#include <ctime>

namespace orvo::logging {

namespace {

int indent_level = 0;

void Write(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

}  // namespace

int IndentLevel() { return indent_level; }

void Indent() { ++indent_level; }

void Outdent() {
  if (indent_level > 0) --indent_level;
}

void ResetIndent() { indent_level = 0; }

void InfoText(std::string_view text) {
  for (int i = 0; i < indent_level; ++i) Write(stdout, "  ");
  Write(stdout, text);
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
