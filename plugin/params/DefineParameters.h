// The parameter set-up command: registers the effect's five parameters.
#pragma once

#include "host/HostInterface.h"

namespace ornavel {

// Registers "Center", "Size", "Mirroring", "Rotation" and the "Floating
// Center" check box in that order. A refused registration is returned at once
// and the parameter count is left as it was; on success the count is 6.
HostError DefineParameters(const CallInfo& callInfo, CallResult& callResult);

// The five registration records, in registration order (for hosts and tests
// that need the definitions without registering them).
void MakeParameterRecords(ParamRecord (&records)[5]);

} // namespace ornavel
