// The about command: the text the host shows in its about box.
#pragma once

#include "host/HostInterface.h"

namespace ornavel {

inline constexpr const char* kAboutFormat = "%s\r%s, v%d.%d  (%s)\r%s%s";

// Prints the about text, followed by whatever message the host already put
// into callResult, back into callResult's message, cut to 255 characters.
// The host's print takes no size, so the host's message is cut before it is
// printed: nothing is ever written past the 256-byte buffer.
void WriteAboutText(const CallInfo& callInfo, CallResult& callResult);

} // namespace ornavel
