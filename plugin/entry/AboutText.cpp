#include "entry/AboutText.h"

#include "entry/EffectInfo.h"
#include "host/HostErrors.h"

#include <cstdio>
#include <cstring>

namespace ornavel {

namespace {

    // Length of the about text without the host's message.
    size_t FixedAboutLength()
    {
        const int length = std::snprintf(nullptr, 0, kAboutFormat, kProductLine, kEffectName, kMajorVersion,
            kMinorVersion, kPlatformText, kDescription, "");
        return length < 0 ? 0 : static_cast<size_t>(length);
    }

} // namespace

void WriteAboutText(const CallInfo& callInfo, CallResult& callResult)
{
    const HostUtilities& utilities = Require(callInfo.utilities);
    if (utilities.formatPrint == nullptr)
        ThrowHostError();

    // Empty until printed: a print that fails and writes nothing leaves the
    // host an empty text, never what the stack held.
    char buffer[kMessageSize] = {};
    constexpr size_t kMaxText = kMessageSize - 1;

    // The host's message, cut to what still fits after our own text. The
    // message may lack a terminator, so it is read at most to its size.
    const size_t fixedLength = FixedAboutLength();
    const size_t room = fixedLength < kMaxText ? kMaxText - fixedLength : 0;
    char message[kMessageSize];
    size_t messageLength = strnlen(callResult.message, kMessageSize);
    if (messageLength > room)
        messageLength = room;
    std::memcpy(message, callResult.message, messageLength);
    message[messageLength] = '\0';

    if (fixedLength > kMaxText)
        ThrowHostError(); // our own text must fit; it does, and a test holds it to that

    utilities.formatPrint(buffer, kAboutFormat, kProductLine, kEffectName, kMajorVersion, kMinorVersion,
        kPlatformText, kDescription, message);
    buffer[kMaxText] = '\0';
    utilities.formatPrint(callResult.message, "%s", buffer);
}

} // namespace ornavel
