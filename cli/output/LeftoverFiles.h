// What a killed render leaves beside its output: its files under their
// hidden temporary names (".NAME.XXXXXX.EXT", see PendingFile). Nothing
// runs after a SIGKILL to remove them, so the next render of the output
// does, once it holds the output's claim (OutputLock): no writer of them can
// still be running then.
#pragma once

#include "OutputName.h"

#include <cstdint>

namespace ornavel::cli {

// Removes the temporary files of output (of a sequence: of its frames
// first .. last) left in its folder. Call it only while holding the claim
// on them; what cannot be removed stays, silently.
void RemoveLeftoverFiles(const OutputName& output, int32_t first, int32_t last);

} // namespace ornavel::cli
