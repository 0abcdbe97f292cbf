#include "base/output_mode.h"

#include <utility>

namespace orvo::base {

namespace {

Verbosity verbosity = Verbosity::kNormal;
bool machineOutput = false;
std::string& findings() {
  static std::string text;
  return text;
}

}  // namespace

Verbosity CurrentVerbosity() { return verbosity; }
void SetVerbosity(Verbosity v) { verbosity = v; }

bool MachineOutput() { return machineOutput; }
void SetMachineOutput(bool on) { machineOutput = on; }

const std::string& Findings() { return findings(); }
void SetFindings(std::string text) { findings() = std::move(text); }

}  // namespace orvo::base
