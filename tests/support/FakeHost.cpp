/*
 * Answers the basic host callbacks and builds the records that MainEntry is called with. The
 * constructor fills the function tables and links them into callInfo, so Call can pass on a
 * complete set. Callbacks that need the double get it from the effect handle or the suite host
 * pointer, both of which hold the FakeHost's own address, and they leave what they saw in its
 * public members.
 */
#include "support/FakeHost.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace ornavel::test {

namespace {

    HostError RegisterParam(HostEffectRef effect, int32_t, const ParamRecord* record)
    {
        FakeHost& host = FakeHost::From(effect);
        // The number of records stored so far is this registration's number: with
        // refuseRegistrationAt 2, two records go in and the third call is refused. A refused
        // record is not stored, so a further attempt is refused too.
        if (static_cast<int>(host.registered.size()) == host.refuseRegistrationAt)
            return host.refuseRegistrationCode;
        host.registered.push_back(*record);
        return kHostErrNone;
    }

    // As unbounded as a real host's print.
    int FormatPrint(char* buffer, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        const int written = std::vsprintf(buffer, format, args);
        va_end(args);
        return written;
    }

    double Cosine(double x) { return std::cos(x); }
    double Sine(double x) { return std::sin(x); }
    double SquareRoot(double x) { return std::sqrt(x); }

    HostError AcquireSuite(void* hostPointer, const char* name, int32_t version, const void** suite)
    {
        FakeHost& host = *static_cast<FakeHost*>(hostPointer);
        host.log.push_back(std::string("acquire ") + name + " v" + std::to_string(version));
        *suite = nullptr;
        if (host.refusedSuites.count(name) != 0)
            return 1;
        const auto found = host.suites.find(name);
        if (found == host.suites.end() || found->second == nullptr)
            return 1;
        // Counted only once a table is really handed out. That includes the errorWithSuite case
        // below, so a caller must release such a suite as well for Balanced to hold.
        ++host.acquisitions[name];
        *suite = found->second;
        return host.errorWithSuite.count(name) != 0 ? 1 : kHostErrNone;
    }

    HostError ReleaseSuite(void* hostPointer, const char* name, int32_t version)
    {
        FakeHost& host = *static_cast<FakeHost*>(hostPointer);
        host.log.push_back(std::string("release ") + name + " v" + std::to_string(version));
        ++host.releases[name];
        return kHostErrNone;
    }

} // namespace

FakeHost::FakeHost()
{
    utilities.registerParam = RegisterParam;
    utilities.formatPrint = FormatPrint;
    utilities.cosine = Cosine;
    utilities.sine = Sine;
    utilities.squareRoot = SquareRoot;
    suiteAccess.host = this;
    suiteAccess.acquireSuite = AcquireSuite;
    suiteAccess.releaseSuite = ReleaseSuite;

    callInfo.effect = reinterpret_cast<HostEffectRef>(this);
    callInfo.timeStep = 1;
    callInfo.timeScale = 24;
    callInfo.downsampleX = { 1, 1 };
    callInfo.downsampleY = { 1, 1 };
    callInfo.pixelAspect = { 1, 1 };
    callInfo.utilities = &utilities;
    callInfo.suiteAccess = &suiteAccess;
    InstallRenderCallbacks();
}

// Compares the counts name by name, so a suite released without having been acquired also makes
// this false.
bool FakeHost::Balanced() const { return acquisitions == releases; }

HostError FakeHost::Call(int32_t command, ParamArray params, World* output, void* extra)
{
    return MainEntry(command, &callInfo, &callResult, params, output, extra);
}

} // namespace ornavel::test
