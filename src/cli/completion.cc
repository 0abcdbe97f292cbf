/*
 * Builds one subcommand per supported shell that prints a completion script, and computes the
 * candidates those scripts ask for. Each script calls the tool back with __complete, the words
 * before the cursor and then the unfinished word; Execute hands these to RunCompletionRequest,
 * which prints what CompletionCandidates returns. The scripts and loading hints are fmt templates:
 * {0} becomes the root command's name and doubled braces come out single, so a literal brace added
 * to them must be doubled.
 */
#include "cli/completion.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/strings.h"
#include "cli/execute.h"
#include "cli/flags.h"

namespace orvo::cli {

namespace {

// With "orvo patch ap" typed, COMP_CWORD is 2, so the slice passes "patch" and the call becomes
// "orvo __complete patch ap". Quoting the current word keeps an empty one as the last argument.
// IFS is a newline so that a candidate containing blanks stays whole, and "-o default" falls back
// to file names when nothing matches.
constexpr const char* kBashScript =
    R"(# bash completion for {0}                              -*- shell-script -*-

__{0}_complete()
{{
    local cur="${{COMP_WORDS[COMP_CWORD]}}"
    local IFS=$'\n'
    local candidates
    candidates=$("${{COMP_WORDS[0]}}" __complete "${{COMP_WORDS[@]:1:COMP_CWORD-1}}" "$cur" 2>/dev/null)
    COMPREPLY=($(compgen -W "$candidates" -- "$cur"))
}}

complete -o default -F __{0}_complete {0}
)";

// The (@f) flag splits the output at newlines and :# drops empty entries. Autoloaded from fpath,
// the body runs as the completion function itself and so completes at once; when sourced, it
// registers the function through compdef instead.
constexpr const char* kZshScript = R"(#compdef {0}
# zsh completion for {0}

_{0}()
{{
    local -a candidates
    candidates=("${{(@f)$(${{words[1]}} __complete "${{(@)words[2,CURRENT-1]}}" "${{words[CURRENT]}}" 2>/dev/null)}}")
    compadd -- ${{candidates:#}}
}}

if [ "$funcstack[1]" = "_{0}" ]; then
    _{0} "$@"
else
    compdef _{0} {0}
fi
)";

constexpr const char* kFishScript = R"(# fish completion for {0}

function __{0}_complete
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    $tokens[1] __complete $tokens[2..-1] "$current" 2>/dev/null
end

complete -c {0} -f -a '(__{0}_complete)'
)";

// The parsed command line already includes a partly typed word, so that word is dropped from the
// list before it is passed as the last argument; after a blank there is none to drop.
constexpr const char* kPowerShellScript = R"(# powershell completion for {0}

Register-ArgumentCompleter -Native -CommandName '{0}' -ScriptBlock {{
    param($wordToComplete, $commandAst, $cursorPosition)
    $words = @($commandAst.CommandElements | Select-Object -Skip 1 | ForEach-Object {{ $_.ToString() }})
    if ($wordToComplete -ne '' -and $words.Count -gt 0) {{
        $words = @($words | Select-Object -First ($words.Count - 1))
    }}
    & '{0}' __complete @words $wordToComplete 2>$null | ForEach-Object {{
        [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_)
    }}
}}
)";

struct Shell {
  const char* name;
  const char* script;
  const char* how_to_load;
};

const Shell kShells[] = {
    {"bash", kBashScript,
     "To load completions in your current shell session:\n\n\tsource <({0} completion bash)\n\n"
     "To load completions for every new session, execute once:\n\n"
     "\t{0} completion bash > /etc/bash_completion.d/{0}\n\n"
     "You will need to start a new shell for this setup to take effect.\n"},
    {"zsh", kZshScript,
     "If shell completion is not already enabled in your environment you will need\n"
     "to enable it.  You can execute the following once:\n\n"
     "\techo \"autoload -U compinit; compinit\" >> ~/.zshrc\n\n"
     "To load completions for every new session, execute once:\n\n"
     "\t{0} completion zsh > \"${{fpath[1]}}/_{0}\"\n\n"
     "You will need to start a new shell for this setup to take effect.\n"},
    {"fish", kFishScript,
     "To load completions in your current shell session:\n\n\t{0} completion fish | source\n\n"
     "To load completions for every new session, execute once:\n\n"
     "\t{0} completion fish > ~/.config/fish/completions/{0}.fish\n\n"
     "You will need to start a new shell for this setup to take effect.\n"},
    {"powershell", kPowerShellScript,
     "To load completions in your current shell session:\n\n"
     "\t{0} completion powershell | Out-String | Invoke-Expression\n\n"
     "To load completions for every new session, add the output of the above command\n"
     "to your powershell profile.\n"},
};

}  // namespace

// Takes only the name from the root and leaves attaching the result to the caller. The parent
// command gets no handler, so Execute answers a bare "completion" with its help.
std::unique_ptr<Command> NewCompletionCommand(Command& root) {
  const std::string tool = root.Name();
  auto completion = std::make_unique<Command>();
  completion->use = "completion";
  completion->short_help = "Generate the autocompletion script for the specified shell";
  completion->long_help = fmt::format(
      "Generate the autocompletion script for {} for the specified shell.\n"
      "See each sub-command's help for details on how to use the generated script.\n",
      tool);
  for (const Shell& shell : kShells) {
    auto sub = std::make_unique<Command>();
    sub->use = shell.name;
    sub->short_help = fmt::format("Generate the autocompletion script for {}", shell.name);
    sub->long_help = fmt::format("Generate the autocompletion script for the {} shell.\n\n", shell.name) +
                     fmt::format(fmt::runtime(shell.how_to_load), tool);
    sub->args = ExactArgs(0);
    sub->AddBool("no-descriptions", 0, false, "disable completion descriptions");
    // Formatted once here and captured by value, since the handler outlives this loop. It is
    // printed through a placeholder because its braces are single by now and would be read as
    // format fields.
    std::string script = fmt::format(fmt::runtime(shell.script), tool);
    sub->run = [script](Command&, const Args&) -> Status {
      fmt::print("{}", script);
      return Ok();
    };
    completion->AddCommand(std::move(sub));
  }
  return completion;
}

std::vector<std::string> CompletionCandidates(Command& root, const Args& words) {
  if (words.empty()) return {};
  const std::string& partial = words.back();
  Args before(words.begin(), words.end() - 1);
  // Find fails when a word names no subcommand of a group; the root's candidates are then offered
  // instead of an error.
  auto found = Find(root, before);
  Command* cmd = found ? found->cmd : &root;

  std::vector<std::string> candidates;
  // After a flag that takes a value the shell completes files.
  if (!before.empty()) {
    const std::string& last = before.back();
    // A word such as --name=value already carries its value, and -- ends the flags, so neither
    // makes the next word a flag value.
    if (last.size() >= 2 && last[0] == '-' && last.find('=') == std::string::npos && last != "--") {
      // The bool checks are also false for unknown flags, so the lookup comes first: an unknown
      // flag does not suppress the candidates.
      bool takesValue =
          base::StartsWith(last, "--")
              ? (cmd->LookupFlag(last.substr(2)) && !IsBoolFlag(*cmd, last.substr(2)))
              : (last.size() == 2 && cmd->LookupShorthand(last[1]) && !IsBoolShorthand(*cmd, last[1]));
      if (takesValue) return {};
    }
  }
  // A lone - offers long and short forms, -- only long ones, and -v only the letter itself.
  if (base::StartsWith(partial, "-")) {
    for (Flag* flag : cmd->EffectiveFlags()) {
      std::string longForm = "--" + flag->name;
      if (base::StartsWith(longForm, partial)) candidates.push_back(longForm);
      if (flag->shorthand) {
        std::string shortForm = std::string("-") + flag->shorthand;
        if (base::StartsWith(shortForm, partial) && partial.size() <= 2) candidates.push_back(shortForm);
      }
    }
  } else {
    for (const auto& child : cmd->children()) {
      if (child->IsAvailable() && base::StartsWith(child->Name(), partial))
        candidates.push_back(child->Name());
    }
    if (cmd->arg_candidates) {
      for (std::string& candidate : cmd->arg_candidates()) {
        if (base::StartsWith(candidate, partial)) candidates.push_back(std::move(candidate));
      }
    }
  }
  std::sort(candidates.begin(), candidates.end());
  return candidates;
}

// Execute calls this before any flag is parsed or hook is run. Finding no candidates still counts
// as success: nothing is printed and the status is 0. A failed write is reported by the guard
// around the call.
int RunCompletionRequest(Command& root, const Args& words) {
  for (const auto& candidate : CompletionCandidates(root, words)) fmt::print("{}\n", candidate);
  return 0;
}

}  // namespace orvo::cli
