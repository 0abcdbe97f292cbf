#pragma once

// A workspace carrying every kind of modification: symlink rules (one of
// them a directory rule), an overrides tree several levels deep and patch
// files made with `git diff`, one of them for another platform.

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/workspace.h"

namespace orvo::testing {

inline constexpr std::string_view kPipelineConfig =
    "project:\n"
    "  name: orvo-test\n"
    "symlinks:\n"
    "  - source: components/widget\n"
    "    target: chrome/browser/widget\n"
    "  - source: themes/*\n"
    "    target: chrome/themes\n"
    "build:\n"
    "  os:\n"
    "    linux:\n"
    "      chromium_version: 140.0.7339.80\n"
    "      orvo_version: 1.2.3.4\n";

// Twenty numbered lines with line `changed` replaced by `text`.
inline std::string Lines(int changed = 0, const std::string& text = "") {
  std::string out;
  for (int i = 1; i <= 20; ++i) out += (i == changed ? text : "line " + std::to_string(i)) + "\n";
  return out;
}

// The parts one after the other.
inline std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Run options with PATH set to `path` alone.
inline RunOptions WithPath(const std::string& path) {
  RunOptions options;
  options.env = {"PATH=" + path};
  return options;
}

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_.Write("base/bar.cc", Lines());
    ws_.Write("chrome/browser/foo.cc", Lines());
    ws_.Write("ui/win.cc", Lines());
    ws_.CommitAll();

    ws_.Write("orvo/components/widget/BUILD.gn", "group(\"widget\") {}\n");
    for (auto name : {"light", ".hidden", "dark"}) ws_.Write(std::string("orvo/themes/") + name, name);
    ws_.Write("orvo/overrides/chrome/app/theme/orvo/linux/product_logo_128.png", "logo bytes");
    ws_.Write("orvo/overrides/content/README", "orvo content\n");

    MakePatch("chrome/browser/foo.cc", Lines(3, "orvo foo"), "chrome_browser_foo.cc.patch");
    MakePatch("base/bar.cc", Lines(7, "orvo bar"), "linux/base_bar.cc.patch");
    MakePatch("ui/win.cc", Lines(9, "orvo win"), "windows/ui_win.cc.patch");
  }

  // Records `rel` changed to `changed` as the catalogue patch `name` and
  // restores the file.
  void MakePatch(const std::string& rel, const std::string& changed, const std::string& name) {
    std::string before = ws_.Read(rel);
    ws_.Write(rel, changed);
    std::string diff = ws_.Git({"diff", rel});
    ws_.Write(rel, before);
    ws_.Write("orvo/patches/" + name, diff);
  }

  std::string Patch(const std::string& name) const { return ws_.orvo() + "/patches/" + name; }

  Workspace ws_{kPipelineConfig};
};

}  // namespace orvo::testing
