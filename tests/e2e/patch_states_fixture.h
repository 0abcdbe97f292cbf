#pragma once

// A workspace whose patch catalogue holds a patch in every state the
// status reports know, with the expected patch section line by line.

#include <string>
#include <vector>

#include "e2e/pipeline_fixture.h"

namespace orvo::testing {

// The lines of `text`, without their line ends.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A workspace whose catalogue holds a patch in every state at once.
class PatchStateWorkspace {
 public:
  explicit PatchStateWorkspace(std::string_view config = kMinimalConfig) : ws_(config) {
    for (auto rel : {"base/bar.cc", "base/staged.cc", "chrome/app/main.cc", "chrome/browser/ui/browser.cc",
                     "chrome/common/features.cc", "chrome/gone.cc", "components/version/info.cc", "ui/old.cc",
                     "ui/win.cc"}) {
      ws_.Write(rel, Lines());
    }
    ws_.CommitAll();

    // Outdated: the line it changes has moved on since.
    MakePatch("components/version/info.cc", Lines(6, "orvo version"), "components_version_info.cc.patch");
    ws_.Write("components/version/info.cc", Lines(6, "upstream"));
    ws_.CommitAll("upstream moves on");
    // Applied, and the same change kept for Linux as well.
    std::string mainDiff = MakePatch("chrome/app/main.cc", Lines(2, "orvo main"), "chrome_app_main.cc.patch");
    ws_.Write("orvo/patches/linux/chrome_app_main.cc.patch", mainDiff);
    ws_.Write("chrome/app/main.cc", Lines(2, "orvo main"));
    // Target modified: the tree holds another change.
    MakePatch("chrome/browser/ui/browser.cc", Lines(4, "orvo ui"), "chrome_browser_ui_browser.cc.patch");
    ws_.Write("chrome/browser/ui/browser.cc", Lines(5, "local edit"));
    // A new file whose patch is not applied yet, and one whose patch is.
    MakeNewFilePatch("chrome/new/added.cc", "chrome_new_added.cc.patch");
    MakeNewFilePatch("chrome/new/present.cc", "chrome_new_present.cc.patch");
    ws_.Write("chrome/new/present.cc", "new file\n");
    // Applied and staged, as a commit of the fork's work would leave it.
    MakePatch("base/staged.cc", Lines(5, "orvo staged"), "base_staged.cc.patch");
    ws_.Write("base/staged.cc", Lines(5, "orvo staged"));
    ws_.Git({"add", "base/staged.cc"});
    // Its target is gone.
    MakePatch("ui/old.cc", Lines(3, "orvo old"), "ui_old.cc.patch");
    Shell("rm ui/old.cc", ws_.src());
    // Not applied, one of them for another platform.
    MakePatch("base/bar.cc", Lines(7, "orvo bar"), "base_bar.cc.patch");
    MakePatch("ui/win.cc", Lines(8, "orvo win"), "windows/ui_win.cc.patch");
    // No target can be read from it.
    ws_.Write("orvo/patches/empty.patch", "");
    // Modified or deleted without a patch; the tool's own directory never
    // counts.
    ws_.Write("chrome/common/features.cc", Lines(9, "no patch"));
    Shell("rm chrome/gone.cc", ws_.src());
    ws_.WriteConfig(std::string(config) + "# edited\n");
  }

  const Workspace& ws() const { return ws_; }

  // The report for this workspace, line by line.
  static std::vector<std::string> Report() {
    return {
        " Patch Applied",
        "  ✅ Patch applied to base/staged.cc",
        "  ✅ Patch applied to chrome/app/main.cc",
        "  ✅ Patch applied to chrome/new/present.cc",
        "  ✅ Patch applied to chrome/app/main.cc",
        " Target Modified",
        "  chrome/browser/ui/browser.cc",
        "  .",
        " Target Does Not Exist",
        "  ui/old.cc",
        " Patch Outdated",
        "  components/version/info.cc",
        " Patch Not Applied",
        "  base/bar.cc",
        "  chrome/new/added.cc",
        "  ui/win.cc",
        " Patch missing",
        "  chrome/common/features.cc",
        "  chrome/gone.cc",
    };
  }

 private:
  // Records `rel` changed to `changed` as catalogue patch `name`, restores
  // the file and returns the patch text.
  std::string MakePatch(const std::string& rel, const std::string& changed, const std::string& name) {
    std::string before = ws_.Read(rel);
    ws_.Write(rel, changed);
    std::string diff = ws_.Git({"diff", rel});
    ws_.Write(rel, before);
    ws_.Write("orvo/patches/" + name, diff);
    return diff;
  }

  void MakeNewFilePatch(const std::string& rel, const std::string& name) {
    ws_.Write(rel, "new file\n");
    ws_.Git({"add", "-N", rel});
    ws_.Write("orvo/patches/" + name, ws_.Git({"diff", rel}));
    ws_.Git({"reset", "-q", "--", rel});
    Shell("rm " + rel, ws_.src());
  }

  Workspace ws_;
};

}  // namespace orvo::testing
