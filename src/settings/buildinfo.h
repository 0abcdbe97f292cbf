#pragma once

// Settings compiled in by the build (cmake/BuildSettings.cmake).

#include <string_view>

namespace orvo::settings {

std::string_view Version();
std::string_view GitCommit();
std::string_view BuildDate();
// Clone address of the browser core repository.
std::string_view OrvoCore();
std::string_view DepotToolsRepo();
std::string_view ChromiumRepo();
// Base address of the Chromium release-information service.
std::string_view ReleaseService();

}  // namespace orvo::settings
