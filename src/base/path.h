#pragma once

// Lexical path helpers with the semantics of the usual "clean and join"
// operations: no file system access, "/" as the separator.

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvo::base {

// Shortest lexically equal path: doubled separators folded, "." elements
// dropped, "x/.." pairs removed, ".." above the root dropped; "" becomes ".".
std::string Clean(std::string_view path);

// Joins the non-empty elements with "/" and cleans the result; all-empty
// gives "".
std::string Join(std::initializer_list<std::string_view> elements);

template <class... Parts>
std::string JoinPath(const Parts&... parts) {
  return Join({std::string_view(parts)...});
}

bool IsAbs(std::string_view path);

// Whether `path` is relative, stays below where it starts and is clean
// already ("a/b"; not "", ".", "../a", "a//b", "a/./b" or "a/"): then
// joining it to a clean directory is mere concatenation.
bool IsLocalClean(std::string_view path);

// Join(dir, local) for a clean absolute `dir`, without cleaning again
// where `local` is IsLocalClean.
std::string JoinClean(const std::string& dir, std::string_view local);
// Everything but the last element, cleaned ("." when there is none).
std::string Dir(std::string_view path);
// The last element after trailing slashes are removed ("." for "", "/" for "/").
std::string Base(std::string_view path);

// `target` relative to `base`, both cleaned; an error when one is absolute
// and the other is not, or when the result cannot be expressed
// ("Rel: can't make <target> relative to <base>").
Result<std::string> Rel(std::string_view base, std::string_view target);

// The current working directory.
Result<std::string> Getwd();

}  // namespace orvo::base
