#pragma once

#include <chrono>
#include <string>

namespace orvo::build {

// `elapsed` rounded to the nearest whole second (halves away from zero) and
// written with unit letters, leading zero units left out and inner ones
// kept: "0s", "45s", "2m0s", "1h0m3s".
std::string FormatSeconds(std::chrono::nanoseconds elapsed);

}  // namespace orvo::build
