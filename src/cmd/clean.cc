// `orvo clean`: build output, whole build directories or compiler caches,
// listed with their sizes and removed once confirmed.

#include <unistd.h>

#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "clean/clean.h"
#include "cmd/commands.h"
#include "cmd/writer.h"

namespace orvo::cmd {

namespace {

// Asks on the terminal; only "y" or "yes" (any case) agrees.
bool confirmed(std::uint64_t bytes) {
  // The prompt ends without a newline, so it needs the flush below to be visible before the read
  // blocks.
  fmt::print("Remove {}? [y/N] ", clean::FormatSize(bytes));
  std::fflush(stdout);
  std::string answer;
  // Takes the whole line. End of input or a bare Enter leaves `answer` empty, which counts as no;
  // blanks are not trimmed, so "y " is a no as well.
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) answer += static_cast<char>(c);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which bytes of non-ASCII input can be.
  for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return answer == "y" || answer == "yes";
}

Status runClean(cli::Command& cmd, const cli::Args& /*args*/) {
  clean::Request request;
  request.all = cmd.GetBool("all");
  request.cache = cmd.GetBool("cache");
  const bool dryRun = cmd.GetBool("dry-run");
  const bool assumeYes = cmd.GetBool("assume-yes");

  // The plan is made once, and the same items are listed, confirmed and removed, so the user
  // agrees to exactly the list shown.
  ORVO_ASSIGN_OR_WRAP(auto items, clean::Plan(request), "failed to plan the clean");
  if (items.empty()) {
    fmt::print("✨ Nothing to clean\n");
    return Ok();
  }
  std::uint64_t total = 0;
  fmt::print("{}\n", dryRun ? "🔍 Would remove:" : "🧹 To remove:");
  for (const auto& item : items) {
    fmt::print("   {}: {} ({})\n", item.shown, item.what, clean::FormatSize(item.bytes));
    total += item.bytes;
  }
  // Returns before the terminal check, so listing also works in scripts.
  if (dryRun) {
    fmt::print("🔍 Would free {}\n", clean::FormatSize(total));
    return Ok();
  }
  if (!assumeYes) {
    // Tests stdin because the answer is read from there. A piped "yes" is therefore refused, and
    // unattended runs need --assume-yes.
    if (::isatty(STDIN_FILENO) == 0) {
      return Failf(
          "nothing removed: clean asks before it removes anything, and there is no terminal to ask on; run it "
          "with -y (--assume-yes) to remove the above, or with -n (--dry-run) to only list it");
    }
    if (!confirmed(total)) return Failf("cancelled: nothing removed");
  }
  for (const auto& item : items) {
    fmt::print("🗑️  {}\n", item.shown);
    std::fflush(stdout);
    bool gnRan = false;
    // The first failure ends the loop; items removed before it stay removed, and the total below
    // is not printed.
    ORVO_TRY_WRAP(clean::Remove(item, gnRan), fmt::format("failed to clean {}", item.shown));
  }
  // This is the sum of the planned sizes, not a new measurement.
  fmt::print("✅ Freed {}\n", clean::FormatSize(total));
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> newCleanCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "clean";
  cmd->short_help = "Clean build artifacts";
  cmd->long_help =
      "Clean build artifacts and temporary files including:\n"
      "- Build output directories (out/)\n"
      "- Cache directories (ccache, goma)\n"
      "- Temporary build files\n"
      "- Generated files";
  cmd->run = ExclusiveUnlessDryRun(runClean);
  cmd->AddBool("all", 'a', false, "Clean everything including depot_tools cache");
  cmd->AddBool("cache", 0, false, "Clean only cache directories");
  cmd->AddBool("assume-yes", 'y', false, "Assume yes to all prompts (bypass confirmation)");
  cmd->AddBool("dry-run", 'n', false, "Show what would be cleaned without actually cleaning");
  return cmd;
}

}  // namespace orvo::cmd
