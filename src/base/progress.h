#pragma once

// "[n/N]" on stderr while a long loop runs, redrawn in place. Only a
// terminal gets it: in a pipe or a file, with --quiet or with a document
// on stdout, nothing is written.

#include <chrono>
#include <cstddef>

namespace orvo::base {

class Progress {
 public:
  explicit Progress(size_t total);
  // Clears the line it drew, so what follows starts on a clean line.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // One more item begins.
  void Step();

  // Whether a progress line would be drawn now (stderr a terminal, not
  // quiet, no document on stdout).
  static bool Wanted();

 private:
  size_t total_;
  size_t done_ = 0;
  bool shown_ = false;
  bool on_;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace orvo::base
