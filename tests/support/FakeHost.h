// A host double for the module's unit tests: real records, calls recorded,
// any registration or suite refusable. The effect handle points back at the
// double, so every callback finds its own instance.
#pragma once

#include "host/HostInterface.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace ornavel::test {

class FakeHost {
public:
    FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    static FakeHost& From(HostEffectRef effect) { return *reinterpret_cast<FakeHost*>(effect); }

    CallInfo callInfo {};
    CallResult callResult {};
    HostUtilities utilities {};
    HostSuiteAccess suiteAccess {};

    // Parameter registration: every record registered, in order. The
    // registration numbered refuseRegistrationAt (from 0) returns
    // refuseRegistrationCode instead.
    std::vector<ParamRecord> registered;
    int refuseRegistrationAt = -1;
    HostError refuseRegistrationCode = 0;

    // Suites: name -> the table handed out. A name in refusedSuites is
    // answered with an error; acquisitions and releases are counted.
    std::map<std::string, const void*> suites;
    std::set<std::string> refusedSuites;
    std::map<std::string, int> acquisitions;
    std::map<std::string, int> releases;
    bool Balanced() const;

    // Command helper: MainEntry with this host's records.
    HostError Call(int32_t command, ParamArray params = nullptr, World* output = nullptr, void* extra = nullptr);
};

} // namespace ornavel::test
