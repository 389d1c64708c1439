/*
 * Captures the arguments of a registration call and cross-checks them against a decoded property
 * list. The recorder fills the Registration behind the host pointer; Disagreements then compares
 * that record, the global set-up result and the about text with the list, and returns one line of
 * text per mismatch.
 */
#include "support/RegistrationRecorder.h"

#include "entry/EffectInfo.h"

namespace ornavel::test {

namespace {

    // Building a std::string from a null pointer is undefined, so null gets a visible text
    // instead.
    std::string TextOf(const char* text) { return text == nullptr ? "(null)" : text; }

    void Compare(std::vector<std::string>& found, const std::string& what, const std::string& inList,
        const std::string& elsewhere)
    {
        if (inList != elsewhere)
            found.push_back(what + ": list \"" + inList + "\", elsewhere \"" + elsewhere + "\"");
    }

    // 64 bits hold both signed 32-bit and unsigned 16-bit arguments unchanged, so 65535 and -1
    // stay different.
    void Compare(std::vector<std::string>& found, const std::string& what, int64_t inList, int64_t elsewhere)
    {
        Compare(found, what, std::to_string(inList), std::to_string(elsewhere));
    }

} // namespace

HostError RecordRegistration(void* hostPointer, const char* name, const char* matchName, const char* category,
    const char* entryPointName, int32_t kind, int32_t interfaceVersion, int32_t interfaceSubVersion,
    int32_t reserved, const char* supportUrl)
{
    // Later calls overwrite the earlier texts and numbers; only calls accumulates.
    Registration& registration = *static_cast<Registration*>(hostPointer);
    ++registration.calls;
    registration.hostPointer = hostPointer;
    registration.name = TextOf(name);
    registration.matchName = TextOf(matchName);
    registration.category = TextOf(category);
    registration.entryPointName = TextOf(entryPointName);
    registration.kind = kind;
    registration.interfaceVersion = interfaceVersion;
    registration.interfaceSubVersion = interfaceSubVersion;
    registration.reserved = reserved;
    registration.supportUrl = TextOf(supportUrl);
    // The answer is returned after recording, so a refused registration can still be inspected.
    return registration.answer;
}

std::vector<std::string> Disagreements(const PropertyList& list, const Registration& registration,
    const CallResult& globalSetup, const std::string& aboutText)
{
    // FindProperty and the decoders throw, so a missing or malformed property ends the comparison
    // with an exception instead of adding an entry.
    std::vector<std::string> found;
    Compare(found, "name", DataText(FindProperty(list, "name")), registration.name);
    Compare(found, "eMNA", DataText(FindProperty(list, "eMNA")), registration.matchName);
    Compare(found, "catg", DataText(FindProperty(list, "catg")), registration.category);
    Compare(found, "8664", DataTerminatedName(FindProperty(list, "8664")), registration.entryPointName);
    Compare(found, "kind", DataFourCharCode(FindProperty(list, "kind")),
        FourCharText(static_cast<uint32_t>(registration.kind)));
    Compare(
        found, "eSVR first half", DataFirstHalf(FindProperty(list, "eSVR")), registration.interfaceVersion);
    Compare(found, "eSVR second half", DataSecondHalf(FindProperty(list, "eSVR")),
        registration.interfaceSubVersion);
    Compare(found, "eURL", DataText(FindProperty(list, "eURL")), registration.supportUrl);
    // The word is read as int32_t before it widens to 64 bits: 0x80000000 becomes -2147483648,
    // where widening it directly would give 2147483648.
    Compare(found, "eVER", static_cast<int32_t>(DataWord32(FindProperty(list, "eVER"))), globalSetup.version);
    Compare(found, "eGLO", static_cast<int32_t>(DataWord32(FindProperty(list, "eGLO"))), globalSetup.flags);
    Compare(found, "eGL2", static_cast<int32_t>(DataWord32(FindProperty(list, "eGL2"))), globalSetup.flags2);
    // The about text shows the major and minor version, e.g. "v1.10".
    const VersionFields version = UnpackVersion(static_cast<int32_t>(DataWord32(FindProperty(list, "eVER"))));
    // The trailing space keeps a short minor number from matching a longer one: ", v1.1 " is not
    // found in ", v1.10 ".
    const std::string shown
        = ", v" + std::to_string(version.major) + "." + std::to_string(version.minor) + " ";
    if (aboutText.find(shown) == std::string::npos)
        found.push_back("eVER: about text \"" + aboutText + "\" lacks \"" + shown + "\"");
    return found;
}

} // namespace ornavel::test
