#include "report/format.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/fs.h"
#include "base/output_mode.h"
#include "base/strings.h"
#include "report/document.h"

namespace orvo::report {

void AddFormatFlag(cli::Command& cmd) { cmd.AddString("format", 0, "text", "Output format: text, json"); }

Result<Format> ReadFormat(cli::Command& cmd) {
  std::string value = cmd.GetString("format");
  if (value == "text") return Format::kText;
  if (value == "json") {
    base::SetMachineOutput(true);
    return Format::kJson;
  }
  return Failf("invalid value {} for --format: expected text or json", base::Quote(value));
}

Json NewDocument() {
  Json doc = Json::object();
  doc["version"] = 1;
  return doc;
}

namespace {

// Where stdout went before the outermost MutedStdout silenced it; -1 when
// it is not silenced.
int real_stdout = -1;

}  // namespace

void PrintDocument(const Json& doc) {
  // Names and paths are bytes; an invalid sequence is replaced rather
  // than failing the whole document.
  std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  std::fflush(stdout);
  if (real_stdout >= 0) {
    if (int err = base::WriteAll(real_stdout, text); err != 0) base::NoteStdoutError(err);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

MutedStdout::MutedStdout(bool on) {
  // A silenced stdout stays silenced for whoever asks again inside.
  if (!on || real_stdout >= 0) return;
  std::fflush(stdout);
  int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (sink < 0) return;
  saved_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 10);
  if (saved_ >= 0 && ::dup2(sink, STDOUT_FILENO) < 0) {
    ::close(saved_);
    saved_ = -1;
  }
  ::close(sink);
  real_stdout = saved_;
}

MutedStdout::~MutedStdout() {
  if (saved_ < 0) return;
  std::fflush(stdout);
  ::dup2(saved_, STDOUT_FILENO);
  ::close(saved_);
  real_stdout = -1;
}

}  // namespace orvo::report
