// A host's registration callback that records what the module registers.
#pragma once

#include "host/HostInterface.h"

#include <cstdint>
#include <string>
#include <vector>

#include "support/PropertyListReader.h"

namespace ornavel::test {

struct Registration {
    int calls = 0;
    HostError answer = kHostErrNone; // what the callback returns
    void* hostPointer = nullptr; // as received; the recorder passes its own address
    std::string name, matchName, category, entryPointName, supportUrl; // "(null)" for a null text
    int32_t kind = 0, interfaceVersion = 0, interfaceSubVersion = 0, reserved = 0;
};

// The callback; its host pointer must be the Registration to fill.
HostError RecordRegistration(void* hostPointer, const char* name, const char* matchName, const char* category,
    const char* entryPointName, int32_t kind, int32_t interfaceVersion, int32_t interfaceSubVersion,
    int32_t reserved, const char* supportUrl);

// Where the property list disagrees with the registration, with what global
// set-up wrote into its CallResult (started from zero flag words), or with
// the version the about text shows; each entry names the property and both
// values. Empty when all agree.
std::vector<std::string> Disagreements(const PropertyList& list, const Registration& registration,
    const CallResult& globalSetup, const std::string& aboutText);

} // namespace ornavel::test
