// The parameter set-up command: registers the effect's five parameters.
#pragma once

#include "host/HostInterface.h"
#include "params/ParamIndex.h"

namespace ornavel {

// Registers "Center", "Size", "Mirroring", "Rotation" and the "Floating
// Center" check box in that order. A refused registration ends the command at
// once with the host's code (thrown) and leaves the parameter count as it was;
// on success the count is 6.
void DefineParameters(const CallInfo& callInfo, CallResult& callResult);

// The five registration records, in registration order (for hosts and tests
// that need the definitions without registering them).
void MakeParameterRecords(ParamRecord (&records)[kDefinedParamCount]);

} // namespace ornavel
