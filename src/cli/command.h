#pragma once

// The command tree: records for every command (usage, help texts, argument
// rule, pre-run hook, handler, flags) and the parsed flag values the
// handler reads. Parsing and execution live in cli/execute.h.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace orvo::cli {

class Command;
using Args = std::vector<std::string>;
using Handler = std::function<Status(Command& cmd, const Args& args)>;
using ArgRule = std::function<Status(const Args& args)>;

// "requires at least %d arg(s), only received %d"
ArgRule MinimumArgs(int n);
// "accepts at most %d arg(s), received %d"
ArgRule MaximumArgs(int n);
// "accepts %d arg(s), received %d"
ArgRule ExactArgs(int n);

enum class FlagType { kBool, kString, kInt };

struct Flag {
  std::string name;    // long name without dashes
  char shorthand = 0;  // one-letter short form, 0 for none
  FlagType type = FlagType::kBool;
  std::string default_value;  // as text: "false", "", "0", "latest"
  std::string usage;
  // Parsed state.
  std::string value;
  bool changed = false;
  // Every value given, in order (a text flag may be given more than once).
  std::vector<std::string> values;
};

class Command {
 public:
  std::string use;  // name followed by a sketch of the arguments
  std::string short_help;
  std::string long_help;
  std::string example;
  ArgRule args;     // empty: any number
  Handler run;      // empty: prints its help
  Handler pre_run;  // the nearest one up the tree runs
  // Root only: runs once the flags of the command to run are parsed, before
  // help, the argument rule and the hooks (global flags take effect here).
  Handler on_flags_parsed;
  bool disable_flags_in_use_line = false;
  // False for commands that hand their arguments on to another program:
  // flags are then read only before the first positional argument, and
  // everything from there on is passed through untouched.
  bool flags_anywhere = true;
  bool hidden = false;
  // What completes the command's arguments in a shell (variants, files);
  // empty: nothing beyond what the shell offers itself.
  std::function<std::vector<std::string>()> arg_candidates;
  // Root only: printed by --version as "<name> version <version>".
  std::string version;

  // Listed in help and completion: not hidden, and either runnable or a
  // group with subcommands.
  bool IsAvailable() const { return !hidden && (run || !children_.empty()); }

  // The first word of `use`.
  std::string Name() const;
  // Names from the root down, joined by blanks ("orvo patch apply").
  std::string CommandPath() const;
  Command* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Command>>& children() const { return children_; }
  Command& AddCommand(std::unique_ptr<Command> child);
  Command* FindChild(const std::string& name) const;
  Command& Root();

  // Flag registration. Local flags belong to this command; persistent ones
  // are inherited by every descendant unless it has a local flag of the
  // same long name.
  void AddBool(const std::string& name, char shorthand, bool value, const std::string& usage,
               bool persistent = false);
  void AddString(const std::string& name, char shorthand, const std::string& value, const std::string& usage,
                 bool persistent = false);
  void AddInt(const std::string& name, char shorthand, std::int64_t value, const std::string& usage,
              bool persistent = false);

  std::vector<Flag>& local_flags() { return localFlags_; }
  std::vector<Flag>& persistent_flags() { return persistentFlags_; }
  const std::vector<Flag>& local_flags() const { return localFlags_; }
  const std::vector<Flag>& persistent_flags() const { return persistentFlags_; }

  // Every flag this command accepts: its own (local and persistent) first,
  // then the persistent flags of its ancestors that it does not shadow.
  std::vector<Flag*> EffectiveFlags();
  Flag* LookupFlag(const std::string& name);
  Flag* LookupShorthand(char shorthand);

  // After parsing: how many positional arguments stood before the "--"
  // that ended the flags, or -1 when there was none.
  int args_before_dash = -1;

  // Values after parsing (the default when the flag was not given).
  bool GetBool(const std::string& name);
  std::string GetString(const std::string& name);
  std::int64_t GetInt(const std::string& name);
  // Every value of a text flag given more than once, in order; empty when
  // it was not given.
  std::vector<std::string> GetStrings(const std::string& name);
  bool Changed(const std::string& name);

  // The help page (long text, usage, commands, flags) on stdout.
  Status Help();

 private:
  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  std::vector<Flag> localFlags_;
  std::vector<Flag> persistentFlags_;
};

// A command record with its usage line, help texts and handler.
std::unique_ptr<Command> NewCommand(std::string use, std::string shortHelp, std::string longHelp,
                                    Handler run);

}  // namespace orvo::cli
