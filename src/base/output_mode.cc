#include "base/output_mode.h"

namespace orvo::base {

namespace {

Verbosity verbosity = Verbosity::kNormal;
bool machineOutput = false;

}  // namespace

Verbosity CurrentVerbosity() { return verbosity; }
void SetVerbosity(Verbosity v) { verbosity = v; }

bool MachineOutput() { return machineOutput; }
void SetMachineOutput(bool on) { machineOutput = on; }

}  // namespace orvo::base
