#include "base/progress.h"

#include <unistd.h>

#include <cstdio>

#include <fmt/format.h>

#include "base/logging.h"
#include "base/output_mode.h"

namespace orvo::base {

namespace {

// Short loops finish before anyone could read a count.
constexpr size_t kWorthShowing = 20;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

bool Progress::Wanted() {
  return CurrentVerbosity() != Verbosity::kQuiet && !MachineOutput() && ::isatty(STDERR_FILENO) == 1;
}

Progress::Progress(size_t total) : total_(total), on_(total >= kWorthShowing && Wanted()) {}

Progress::~Progress() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
}

void Progress::Step() {
  ++done_;
  if (!on_) return;
  auto now = std::chrono::steady_clock::now();
  if (shown_ && done_ < total_ && now - last_ < kRedrawEvery) return;
  last_ = now;
  shown_ = true;
  // The cursor goes back to the line's start, so that a line printed on
  // stdout meanwhile writes over the count instead of after it.
  logging::Stderrf("\r\033[K[{}/{}]\r", done_, total_);
}

}  // namespace orvo::base
