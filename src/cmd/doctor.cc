/*
 * Checks the workspace and shows one line per finding, or a JSON document, and turns failed checks
 * into a failing status. With --fix it repairs first and checks afterwards, so the findings
 * describe the workspace as the repair left it. A repair that fails ends the command before a
 * check has run.
 */
#include "cmd/commands.h"
#include "cmd/writer.h"

#include <optional>

#include <fmt/format.h>

#include "doctor/doctor.h"
#include "report/doctor_json.h"
#include "report/format.h"

namespace orvo::cmd {

namespace {

const char* icon(doctor::Level level) {
  switch (level) {
    case doctor::Level::kOk: return "✅ ";
    case doctor::Level::kWarn: return "⚠️  ";
    case doctor::Level::kFail: return "❌ ";
  }
  return "";
}

Status runDoctor(cli::Command& cmd, const cli::Args& /*args*/) {
  ORVO_ASSIGN_OR_RETURN(report::Format format, report::ReadFormat(cmd));
  std::vector<std::string> fixed;
  // Declared outside the if so that the lock lasts until the handler returns and covers the checks
  // after the repair. Without --fix it stays empty.
  std::optional<base::DirectoryLock> lock;
  if (cmd.GetBool("fix")) {
    // Fixing writes: one writer at a time.
    ORVO_ASSIGN_OR_RETURN(lock, LockWorkspace());
    report::MutedStdout muted(format == report::Format::kJson);
    ORVO_ASSIGN_OR_RETURN(fixed, doctor::Fix());
    for (const auto& line : fixed) fmt::print("🔧 {}\n", line);
  }
  std::vector<doctor::Finding> findings = doctor::RunChecks();
  int failed = 0;
  for (const auto& f : findings) {
    // Warnings do not count: one kFail, two kWarn and five kOk give "1 of 8 checks failed".
    if (f.level == doctor::Level::kFail) ++failed;
  }
  if (format == report::Format::kJson) {
    // nullopt says that no repair was asked for; an empty list says that one ran and had nothing
    // to report.
    report::PrintDoctorDocument(findings, cmd.GetBool("fix") ? std::optional(fixed) : std::nullopt);
  } else {
    for (const auto& f : findings) {
      fmt::print("{}{}{}\n", icon(f.level), f.message, f.fix.empty() ? "" : " → " + f.fix);
    }
  }
  if (failed > 0) return Failf("{} of {} checks failed", failed, findings.size());
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> newDoctorCmd() {
  auto cmd =
      cli::NewCommand("doctor", "Check the workspace for problems",
                      "Check the tools, orvo.yaml and the state of the source tree, one line per check,\n"
                      "and say what to do about each problem found. Exits with status 1 when a check fails.\n"
                      "With --fix, first put right what needs no judgement: the journal of an interrupted\n"
                      "apply is repaired (or removed when it is refused), and temporary files of runs that\n"
                      "are gone are removed.",
                      runDoctor);
  report::AddFormatFlag(*cmd);
  cmd->AddBool("fix", 0, false, "Repair or remove what interrupted runs left, then check");
  return cmd;
}

}  // namespace orvo::cmd
