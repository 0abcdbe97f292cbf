#include "base/output_mode.h"

namespace orvo::base {

namespace {

Verbosity verbosity = Verbosity::kNormal;
bool machine_output = false;

}  // namespace

Verbosity CurrentVerbosity() { return verbosity; }
void SetVerbosity(Verbosity v) { verbosity = v; }

bool MachineOutput() { return machine_output; }
void SetMachineOutput(bool on) { machine_output = on; }

}  // namespace orvo::base
