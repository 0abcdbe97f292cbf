/*
 * Holds process-wide output settings and the first stdout error noted, and fills closed standard
 * descriptors. The variables have no lock, so they must not be set while another thread reads
 * them.
 */
#include "base/output_mode.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace orvo::base {

namespace {

Verbosity verbosity = Verbosity::kNormal;
bool machineOutput = false;
std::string& findings() {
  static std::string text;
  return text;
}
int stdoutError = 0;

}  // namespace

void OccupyClosedStandardStreams() {
  // Counting up keeps the lower numbers taken; if filling 0 failed, the open for 1 may return 0
  // and is moved.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open() returns the lowest free number: this one.
    int opened = ::open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

void NoteStdoutError(int err) {
  // The first error stays: after 5, a later 28 is dropped.
  if (stdoutError == 0) stdoutError = err;
}

int NotedStdoutError() { return stdoutError; }

Verbosity CurrentVerbosity() { return verbosity; }
void SetVerbosity(Verbosity v) { verbosity = v; }

bool MachineOutput() { return machineOutput; }
void SetMachineOutput(bool on) { machineOutput = on; }

const std::string& Findings() { return findings(); }
void SetFindings(std::string text) { findings() = std::move(text); }

}  // namespace orvo::base
