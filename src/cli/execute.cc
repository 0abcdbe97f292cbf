#include "cli/execute.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <system_error>

#include <fmt/format.h>

#include "base/logging.h"
#include "base/output_mode.h"
#include "base/strings.h"
#include "cli/completion.h"
#include "cli/flags.h"
#include "cli/help.h"

namespace orvo::cli {

namespace {

bool takesValue(Command& cmd, const std::string& word) {
  if (base::StartsWith(word, "--")) return !IsBoolFlag(cmd, word.substr(2));
  return !IsBoolShorthand(cmd, word[1]);
}

bool isSeparateValueFlag(Command& cmd, const std::string& word) {
  if (word.find('=') != std::string::npos) return false;
  if (base::StartsWith(word, "--")) return takesValue(cmd, word);
  return word.size() == 2 && word[0] == '-' && takesValue(cmd, word);
}

// The words that are not flags or flag values, up to "--".
Args stripFlags(Command& cmd, Args args) {
  Args commands;
  while (!args.empty()) {
    std::string word = args.front();
    args.erase(args.begin());
    if (word == "--") break;
    if (isSeparateValueFlag(cmd, word)) {
      // Its value follows; a value-taking flag at the very end stops here.
      if (args.size() <= 1) break;
      args.erase(args.begin());
      continue;
    }
    if (!word.empty() && word[0] != '-') commands.push_back(word);
  }
  return commands;
}

// `args` without the first word that names the subcommand `name`.
Args argsMinusFirst(Command& cmd, const Args& args, const std::string& name) {
  for (size_t pos = 0; pos < args.size(); ++pos) {
    const std::string& word = args[pos];
    if (word == "--") break;
    if (isSeparateValueFlag(cmd, word)) {
      ++pos;
      continue;
    }
    if (!base::StartsWith(word, "-") && word == name) {
      Args rest(args.begin(), args.begin() + static_cast<long>(pos));
      rest.insert(rest.end(), args.begin() + static_cast<long>(pos) + 1, args.end());
      return rest;
    }
  }
  return args;
}

std::string suggestions(const Command& cmd, const std::string& typed) {
  std::string lower = base::ToLower(typed);
  std::vector<std::string> names;
  for (const auto& child : cmd.children()) {
    if (!child->IsAvailable()) continue;
    std::string name = child->Name();
    if (base::EditDistance(lower, base::ToLower(name)) <= 2 || base::StartsWith(base::ToLower(name), lower)) {
      names.push_back(name);
    }
  }
  if (names.empty()) return "";
  std::string text = "\n\nDid you mean this?\n";
  for (const auto& name : names) text += "\t" + name + "\n";
  return text;
}

void printError(const std::string& message) { logging::Stderrf("Error: {}\n", message); }

// `run`, with output that could not be written turned into its error:
// printing throws where a write fails (fmt, the console log), and what is
// still buffered is flushed and checked at the end. A failed write to
// stderr alone is no error of the command.
Status guarded(const std::function<Status()>& run) {
  Status status;
  int err = 0;
  try {
    status = run();
  } catch (const std::system_error& failed) {
    if (!std::ferror(stdout) && !std::ferror(stderr)) throw;
    err = failed.code().value();
  }
  errno = 0;
  if (int noted = base::NotedStdoutError(); noted != 0) {
    std::fflush(stdout);
    if (!status) return status;
    return Fail(logging::StdoutError(noted));
  }
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) {
    // Cut short by stderr alone: still no success.
    if (err != 0) return Failf("failed to write to standard error: {}", base::ErrnoText(err));
    return status;
  }
  if (!status) return status;
  return Fail(logging::StdoutError(err != 0 ? err : errno));
}

void ensureHelpFlags(Command& cmd) {
  if (!cmd.LookupFlag("help")) cmd.AddBool("help", 'h', false, "help for " + cmd.Name());
  for (const auto& child : cmd.children()) ensureHelpFlags(*child);
}

std::unique_ptr<Command> newHelpCommand(Command& root) {
  auto help = std::make_unique<Command>();
  help->use = "help [command]";
  help->short_help = "Help about any command";
  help->long_help = fmt::format(
      "Help provides help for any command in the application.\n"
      "Simply type {} help [path to command] for full details.",
      root.Name());
  help->run = [](Command& cmd, const Args& args) -> Status {
    auto found = Find(cmd.Root(), args);
    if (!found) {
      std::vector<std::string> quoted;
      for (const auto& arg : args) quoted.push_back("`" + arg + "`");
      logging::Stderrf("Unknown help topic {}\n{}", base::ListText(quoted), UsageString(cmd.Root()));
      return Ok();
    }
    return found->cmd->Help();
  };
  return help;
}

// The deepest command the leading words name, and the words left for it.
Found walk(Command& root, const Args& args) {
  Command* cmd = &root;
  Args rest = args;
  for (;;) {
    Args words = stripFlags(*cmd, rest);
    if (words.empty()) break;
    Command* next = cmd->FindChild(words.front());
    if (next == nullptr) break;
    rest = argsMinusFirst(*cmd, rest, words.front());
    cmd = next;
  }
  return Found{cmd, rest};
}

// A command with subcommands and no argument rule of its own refuses a
// word that names none of them: a typo must not pass as a request for the
// group's help.
Status checkSubcommand(Command& cmd, const Args& rest) {
  if (cmd.args || cmd.children().empty()) return Ok();
  Args words = stripFlags(cmd, rest);
  if (words.empty()) return Ok();
  return Failf("unknown command {} for {}{}", base::Quote(words.front()), base::Quote(cmd.CommandPath()),
               suggestions(cmd, words.front()));
}

}  // namespace

void AddDefaultCommands(Command& root) {
  if (!root.version.empty() && !root.LookupFlag("version")) {
    root.AddBool("version", 0, false, "version for " + root.Name());
  }
  // Help and completion scripts describe the tool, not a workspace: a
  // completion line in a shell's start-up file runs wherever a shell starts.
  auto noWorkspaceNeeded = [](Command&, const Args&) { return Ok(); };
  root.AddCommand(newHelpCommand(root)).pre_run = noWorkspaceNeeded;
  root.AddCommand(NewCompletionCommand(root)).pre_run = noWorkspaceNeeded;
  ensureHelpFlags(root);
}

Result<Found> Find(Command& root, const Args& args) {
  Found found = walk(root, args);
  ORVO_TRY(checkSubcommand(*found.cmd, found.rest));
  return found;
}

int Execute(Command& root, const Args& args) {
  if (!args.empty() && args.front() == kCompleteCommand) {
    int code = 1;
    Status written = guarded([&]() -> Status {
      code = RunCompletionRequest(root, Args(args.begin() + 1, args.end()));
      return Ok();
    });
    if (!written) {
      printError(written.error().message());
      return 1;
    }
    return code;
  }
  Found found = walk(root, args);
  if (auto known = checkSubcommand(*found.cmd, found.rest); !known) {
    printError(known.error().message());
    logging::Stderrf("Run '{} --help' for usage.\n", found.cmd->CommandPath());
    return 1;
  }
  Command& cmd = *found.cmd;
  auto run = [&]() -> Status {
    ORVO_ASSIGN_OR_RETURN(Args positional, ParseFlags(cmd, found.rest));
    if (Command& top = cmd.Root(); top.on_flags_parsed) ORVO_TRY(top.on_flags_parsed(cmd, positional));
    if (cmd.GetBool("help")) return cmd.Help();
    if (!cmd.version.empty() && cmd.GetBool("version")) {
      fmt::print("{} version {}\n", cmd.Name(), cmd.version);
      return Ok();
    }
    if (!cmd.run) return cmd.Help();
    if (cmd.args) ORVO_TRY(cmd.args(positional));
    for (Command* c = &cmd; c != nullptr; c = c->parent()) {
      if (c->pre_run) {
        ORVO_TRY(c->pre_run(cmd, positional));
        break;
      }
    }
    return cmd.run(cmd, positional);
  };
  Status status = guarded(run);
  if (!status) {
    printError(status.error().message());
    return 1;
  }
  return 0;
}

}  // namespace orvo::cli
