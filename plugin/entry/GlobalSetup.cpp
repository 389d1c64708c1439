/*
 * Answers global set-up with the same version and flag constants the property list carries.
 */
#include "entry/GlobalSetup.h"

#include "entry/EffectInfo.h"

namespace ornavel {

void GlobalSetup(CallResult& callResult)
{
    callResult.version = kVersionWord;
    callResult.flags |= kFlagsWord;
    callResult.flags2 |= kFlags2Word;
}

} // namespace ornavel
