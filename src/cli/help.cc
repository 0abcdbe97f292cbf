// Help pages in the layout users of Go-style command-line tools know:
// description, usage, examples, subcommands, local and global flags.

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "base/logging.h"
#include "base/strings.h"
#include "cli/command.h"
#include "cli/help.h"

namespace orvo::cli {

namespace {

// Cuts trailing blanks and newlines so that callers can add their own separators without doubling
// them.
std::string trimRight(std::string text) {
  while (!text.empty() && std::string_view(" \t\n\r").find(text.back()) != std::string::npos) {
    text.pop_back();
  }
  return text;
}

bool hasAvailableSubCommands(const Command& cmd) {
  return std::any_of(cmd.children().begin(), cmd.children().end(),
                     [](const auto& child) { return child->IsAvailable(); });
}

// The pointers are borrowed from `cmd` and hold only while it keeps its children. Unavailable
// commands are in the list too, so the caller has to skip them.
std::vector<const Command*> sortedChildren(const Command& cmd) {
  std::vector<const Command*> children;
  for (const auto& child : cmd.children()) children.push_back(child.get());
  std::sort(children.begin(), children.end(),
            [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  return children;
}

// Defaults are held as text, so zero is a spelling: a bool with "false" shows no default, while an
// int with "4" gets " (default 4)".
bool isZeroDefault(const Flag& flag) {
  switch (flag.type) {
    case FlagType::kBool: return flag.default_value == "false";
    case FlagType::kInt: return flag.default_value == "0";
    case FlagType::kString: return flag.default_value.empty();
  }
  return true;
}

// Works in two passes: the first builds the left column and finds its widest entry, the second
// pads to that width. With "  -n, --dry-run" (15 characters) and "      --cache" (13), the latter
// gets 2 blanks of padding before the 3 that separate the columns. The vector is taken by value,
// so sorting leaves the caller's order alone.
std::string flagUsages(std::vector<const Flag*> flags) {
  std::sort(flags.begin(), flags.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::vector<std::pair<std::string, std::string>> lines;
  size_t width = 0;
  for (const Flag* flag : flags) {
    // The six blanks take the place of "  -n, ", so long names line up with or without a letter.
    std::string left = flag->shorthand ? fmt::format("  -{}, --{}", flag->shorthand, flag->name)
                                       : fmt::format("      --{}", flag->name);
    if (flag->type == FlagType::kString) left += " string";
    if (flag->type == FlagType::kInt) left += " int";
    std::string right = flag->usage;
    if (!isZeroDefault(*flag)) {
      right += flag->type == FlagType::kString
                   ? fmt::format(" (default {})", base::Quote(flag->default_value))
                   : fmt::format(" (default {})", flag->default_value);
    }
    // Measured before the move on the next line, which leaves `left` unspecified.
    width = std::max(width, left.size());
    lines.emplace_back(std::move(left), std::move(right));
  }
  std::string out;
  for (const auto& [left, right] : lines) {
    out += fmt::format("{}{}   {}\n", left, std::string(width - left.size(), ' '), right);
  }
  return trimRight(out);
}

}  // namespace

std::string UseLine(Command& cmd) {
  std::string line = cmd.parent() ? cmd.parent()->CommandPath() + " " + cmd.use : cmd.use;
  bool hasFlags = !cmd.EffectiveFlags().empty();
  if (hasFlags && !cmd.disable_flags_in_use_line && line.find("[flags]") == std::string::npos) {
    line += " [flags]";
  }
  return line;
}

std::string UsageString(Command& cmd) {
  std::string out = "Usage:";
  if (cmd.run) out += "\n  " + UseLine(cmd);
  if (hasAvailableSubCommands(cmd)) out += fmt::format("\n  {} [command]", cmd.CommandPath());
  if (!cmd.example.empty()) out += "\n\nExamples:\n" + cmd.example;
  if (hasAvailableSubCommands(cmd)) {
    auto children = sortedChildren(cmd);
    // At least 11 columns, so a 5-letter name is followed by 6 blanks and the separating one. The
    // width counts available children alone; the loop below must skip the others before it
    // subtracts, since a longer name would wrap the unsigned difference.
    size_t padding = 11;
    for (const Command* child : children) {
      if (child->IsAvailable()) padding = std::max(padding, child->Name().size());
    }
    out += "\n\nAvailable Commands:";
    for (const Command* child : children) {
      if (!child->IsAvailable()) continue;
      std::string name = child->Name();
      out += fmt::format("\n  {}{} {}", name, std::string(padding - name.size(), ' '), child->short_help);
    }
  }
  std::vector<const Flag*> local;
  for (const Flag& flag : cmd.local_flags()) local.push_back(&flag);
  for (const Flag& flag : cmd.persistent_flags()) local.push_back(&flag);
  if (!local.empty()) out += "\n\nFlags:\n" + flagUsages(local);
  std::vector<const Flag*> inherited;
  for (Flag* flag : cmd.EffectiveFlags()) {
    // Told apart by address, not by name: `local` must point at the command's own Flag objects, as
    // a copy would never match and the flag would be listed under both headings.
    if (std::none_of(local.begin(), local.end(), [&](const Flag* f) { return f == flag; })) {
      inherited.push_back(flag);
    }
  }
  if (!inherited.empty()) out += "\n\nGlobal Flags:\n" + flagUsages(inherited);
  if (hasAvailableSubCommands(cmd)) {
    out += fmt::format("\n\nUse \"{} [command] --help\" for more information about a command.",
                       cmd.CommandPath());
  }
  return out + "\n";
}

std::string HelpText(Command& cmd) {
  std::string out;
  std::string description = trimRight(cmd.long_help.empty() ? cmd.short_help : cmd.long_help);
  if (!description.empty()) out += description + "\n\n";
  if (cmd.run || hasAvailableSubCommands(cmd)) out += UsageString(cmd);
  return out;
}

Status Command::Help() {
  std::string text = HelpText(*this);
  // Output may be buffered, so a full disk can show up as late as the flush; without it the
  // command could return Ok for a page that was never written.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    return Fail(logging::StdoutError(errno));
  }
  return Ok();
}

}  // namespace orvo::cli
