/*
 * Throws the failure code as an int32_t, the type CatchHostErrors returns unchanged.
 */
#include "entry/ThrowHostError.h"

namespace ornavel {

void ThrowHostError() { throw static_cast<int32_t>(kHostErrInternal); }

} // namespace ornavel
