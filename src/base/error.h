#pragma once

// The error value every fallible operation returns. An error carries its
// whole message; wrapping puts a short context in front ("context: cause")
// and keeps the cause reachable, so the frame prints the chain outermost
// first with one `Error:` line.

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace orvo {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  // The whole text, the causes' texts included.
  const std::string& message() const { return message_; }
  // The wrapped error, or null for an error made from text alone.
  const Error* cause() const { return cause_.get(); }
  // The innermost error of the chain (this one when nothing is wrapped).
  const Error& root() const { return cause_ ? cause_->root() : *this; }

  friend Error Wrap(Error cause, std::string_view context);

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = Result<void>;

// "context: <cause>", with `cause` kept as the cause.
inline Error Wrap(Error cause, std::string_view context) {
  Error outer(fmt::format("{}: {}", context, cause.message()));
  outer.cause_ = std::make_shared<const Error>(std::move(cause));
  return outer;
}

template <class... Args>
Error Errorf(fmt::format_string<Args...> format, Args&&... args) {
  return Error(fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
Error Wrapf(Error cause, fmt::format_string<Args...> format, Args&&... args) {
  return Wrap(std::move(cause), fmt::format(format, std::forward<Args>(args)...));
}

inline std::unexpected<Error> Fail(Error error) { return std::unexpected(std::move(error)); }

template <class... Args>
std::unexpected<Error> Failf(fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected(Errorf(format, std::forward<Args>(args)...));
}

inline Status Ok() { return {}; }

}  // namespace orvo

// Return the error of a Result/Status expression, else continue.
#define ORVO_TRY(expr)                                             \
  do {                                                             \
    auto orvo_try_result_ = (expr);                                \
    if (!orvo_try_result_) {                                       \
      return std::unexpected(std::move(orvo_try_result_).error()); \
    }                                                              \
  } while (false)

// Return the error wrapped with `context`, else continue.
#define ORVO_TRY_WRAP(expr, context)                                                        \
  do {                                                                                      \
    auto orvo_try_result_ = (expr);                                                         \
    if (!orvo_try_result_) {                                                                \
      return std::unexpected(::orvo::Wrap(std::move(orvo_try_result_).error(), (context))); \
    }                                                                                       \
  } while (false)

#define ORVO_CONCAT_INNER_(a, b) a##b
#define ORVO_CONCAT_(a, b) ORVO_CONCAT_INNER_(a, b)

// `ORVO_ASSIGN_OR_RETURN(auto x, Compute());` declares x from the value or
// returns the error.
// `decl` is a declaration and cannot stand in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ORVO_ASSIGN_OR_RETURN(decl, expr) \
  ORVO_ASSIGN_OR_RETURN_IMPL_(ORVO_CONCAT_(orvo_assign_, __LINE__), decl, expr)
#define ORVO_ASSIGN_OR_RETURN_IMPL_(tmp, decl, expr)        \
  auto tmp = (expr);                                        \
  if (!tmp) return std::unexpected(std::move(tmp).error()); \
  decl = std::move(tmp).value()

// `ORVO_ASSIGN_OR_WRAP(auto x, Compute(), "computing")` declares x from the
// value or returns the error wrapped with `context`.
#define ORVO_ASSIGN_OR_WRAP(decl, expr, context) \
  ORVO_ASSIGN_OR_WRAP_IMPL_(ORVO_CONCAT_(orvo_assign_, __LINE__), decl, expr, context)
#define ORVO_ASSIGN_OR_WRAP_IMPL_(tmp, decl, expr, context)                          \
  auto tmp = (expr);                                                                 \
  if (!tmp) return std::unexpected(::orvo::Wrap(std::move(tmp).error(), (context))); \
  decl = std::move(tmp).value()
// NOLINTEND(bugprone-macro-parentheses)
