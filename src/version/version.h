#pragma once

#include <string_view>

namespace orvo::version {

// Four runs of ASCII digits separated by single dots, nothing else.
bool IsValidChromiumVersion(std::string_view text);

}  // namespace orvo::version
