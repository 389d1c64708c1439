// The global set-up command: version and capability flags.
#pragma once

#include "host/HostInterface.h"

namespace ornavel {

// Replaces the version word and adds the effect's bits to both flag words,
// keeping the host's other bits.
void GlobalSetup(CallResult& callResult);

} // namespace ornavel
