/*
 * Builds the tree of commands and answers questions about the flags each one accepts. A parent
 * owns its children, while each child keeps a plain pointer back, which path building, root lookup
 * and flag inheritance climb. Registration stores a flag with its default as the current value;
 * ParseFlags later overwrites that value through the pointers handed out here, and the getters
 * read it back by name on the same command.
 */
#include "cli/command.h"

#include <algorithm>

#include <fmt/format.h>

namespace orvo::cli {

// The size is cast to int so that the comparison stays signed, and n is captured by value because
// the rule outlives this call.
ArgRule MinimumArgs(int n) {
  return [n](const Args& args) -> Status {
    if (static_cast<int>(args.size()) < n) {
      return Failf("requires at least {} arg(s), only received {}", n, args.size());
    }
    return Ok();
  };
}

ArgRule MaximumArgs(int n) {
  return [n](const Args& args) -> Status {
    if (static_cast<int>(args.size()) > n) {
      return Failf("accepts at most {} arg(s), received {}", n, args.size());
    }
    return Ok();
  };
}

ArgRule ExactArgs(int n) {
  return [n](const Args& args) -> Status {
    if (static_cast<int>(args.size()) != n) {
      return Failf("accepts {} arg(s), received {}", n, args.size());
    }
    return Ok();
  };
}

std::string Command::Name() const {
  auto blank = use.find(' ');
  return blank == std::string::npos ? use : use.substr(0, blank);
}

std::string Command::CommandPath() const { return parent_ ? parent_->CommandPath() + " " + Name() : Name(); }

Command& Command::AddCommand(std::unique_ptr<Command> child) {
  // Must come before the move, which leaves child null. Growing the vector moves only the owning
  // pointers, so the returned reference stays valid; the parent itself must keep its address, as
  // the child points back to it.
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

// Matches the exact name, case included; among children of the same name the one added first wins.
Command* Command::FindChild(const std::string& name) const {
  for (const auto& child : children_) {
    if (child->Name() == name) return child.get();
  }
  return nullptr;
}

Command& Command::Root() { return parent_ ? parent_->Root() : *this; }

namespace {

void AddFlag(std::vector<Flag>& set, Flag flag) {
  flag.value = flag.default_value;
  set.push_back(std::move(flag));
}

}  // namespace

void Command::AddBool(const std::string& name, char shorthand, bool value, const std::string& usage,
                      bool persistent) {
  AddFlag(persistent ? persistentFlags_ : localFlags_,
          Flag{name, shorthand, FlagType::kBool, value ? "true" : "false", usage, "", false, {}});
}

void Command::AddString(const std::string& name, char shorthand, const std::string& value,
                        const std::string& usage, bool persistent) {
  AddFlag(persistent ? persistentFlags_ : localFlags_,
          Flag{name, shorthand, FlagType::kString, value, usage, "", false, {}});
}

void Command::AddInt(const std::string& name, char shorthand, std::int64_t value, const std::string& usage,
                     bool persistent) {
  AddFlag(persistent ? persistentFlags_ : localFlags_,
          Flag{name, shorthand, FlagType::kInt, std::to_string(value), usage, "", false, {}});
}

// Collects pointers nearest first: local flags, then persistent ones from this command up to the
// root. A persistent flag is skipped when an earlier entry has its name or its letter, so a nearer
// flag with -o hides an ancestor's -o flag under its long name too. The pointers aim into the flag
// vectors, and registering another flag can invalidate them.
std::vector<Flag*> Command::EffectiveFlags() {
  std::vector<Flag*> flags;
  auto shadowed = [&flags](const Flag& flag) {
    return std::any_of(flags.begin(), flags.end(), [&](const Flag* f) {
      return f->name == flag.name || (flag.shorthand && f->shorthand == flag.shorthand);
    });
  };
  for (auto& flag : localFlags_) flags.push_back(&flag);
  for (Command* c = this; c != nullptr; c = c->parent_) {
    for (auto& flag : c->persistentFlags_) {
      if (!shadowed(flag)) flags.push_back(&flag);
    }
  }
  return flags;
}

Flag* Command::LookupFlag(const std::string& name) {
  for (Flag* flag : EffectiveFlags()) {
    if (flag->name == name) return flag;
  }
  return nullptr;
}

Flag* Command::LookupShorthand(char shorthand) {
  for (Flag* flag : EffectiveFlags()) {
    if (flag->shorthand == shorthand) return flag;
  }
  return nullptr;
}

bool Command::GetBool(const std::string& name) {
  Flag* flag = LookupFlag(name);
  return flag && flag->value == "true";
}

std::string Command::GetString(const std::string& name) {
  Flag* flag = LookupFlag(name);
  return flag ? flag->value : std::string();
}

std::int64_t Command::GetInt(const std::string& name) {
  Flag* flag = LookupFlag(name);
  if (!flag) return 0;
  try {
    // Base 0 takes the radix from the prefix, so a text of 0x10 gives 16; text that is no number
    // or is out of range throws and ends as 0.
    return std::stoll(flag->value, nullptr, 0);
  } catch (...) {
    return 0;
  }
}

std::vector<std::string> Command::GetStrings(const std::string& name) {
  Flag* flag = LookupFlag(name);
  if (!flag || !flag->changed) return {};
  return flag->values;
}

bool Command::Changed(const std::string& name) {
  Flag* flag = LookupFlag(name);
  return flag && flag->changed;
}

std::unique_ptr<Command> NewCommand(std::string use, std::string shortHelp, std::string longHelp,
                                    Handler run) {
  auto cmd = std::make_unique<Command>();
  cmd->use = std::move(use);
  cmd->short_help = std::move(shortHelp);
  cmd->long_help = std::move(longHelp);
  cmd->run = std::move(run);
  return cmd;
}

}  // namespace orvo::cli
