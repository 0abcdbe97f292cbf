#pragma once

// Work done on a thread of its own while the caller waits for a child
// process: the tool spends most of its time waiting for git, and what it
// has to read meanwhile need not wait with it.

#include <functional>
#include <future>
#include <optional>
#include <system_error>
#include <utility>

namespace orvo::base {

template <class T>
class Background {
 public:
  // Starts `work`; where no thread can be had, does it at once instead.
  explicit Background(std::function<T()> work) {
    try {
      future_ = std::async(std::launch::async, work);
    } catch (const std::system_error&) {
      done_ = work();
    }
  }
  // Waits for the work if it is still running.
  ~Background() = default;
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // The result, once; waits for it.
  T Get() { return future_.valid() ? future_.get() : std::move(*done_); }

 private:
  std::future<T> future_;
  std::optional<T> done_;
};

}  // namespace orvo::base
