// Loading a module: open it, read what it says about itself three ways
// (registration, property list, global set-up), run parameter set-up and
// about, and refuse it when the three disagree.
#include "minihost/CallState.h"
#include "minihost/DynamicLibrary.h"

#include <cstring>
#include <utility>

namespace minihost {

namespace {

    std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

    // The cast to unsigned makes a negative word print as its two's complement bits, so -1 gives
    // 0xFFFFFFFF. The text is always ten characters plus the terminator, which fits the 16-byte
    // buffer.
    std::string Hex(int32_t value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(value));
        return text;
    }

    // The callback RunRegistration hands to the module; hostPointer is the loader's CallState
    // coming back as an untyped pointer. The call is counted before the injected fault is
    // considered, so a refused call still counts. On a refusal the Registration record stays as it
    // was.
    HostError Register(void* hostPointer, const char* name, const char* matchName, const char* category,
        const char* entryPointName, int32_t kind, int32_t interfaceVersion, int32_t interfaceSubVersion,
        int32_t reserved, const char* supportUrl)
    {
        CallState& state = *static_cast<CallState*>(hostPointer);
        ++state.registrationCalls;
        if (state.faults->failRegistration)
            return state.faults->code;
        // A null text becomes an empty string, since building std::string from null is undefined.
        // The strings are copies, so the record does not depend on the module's memory after the
        // call.
        auto text = [](const char* t) { return std::string(t != nullptr ? t : ""); };
        *state.registration = Registration { text(name), text(matchName), text(category),
            text(entryPointName), kind, interfaceVersion, interfaceSubVersion, reserved, text(supportUrl) };
        return kHostErrNone;
    }

    // Compares the two values in their printed form, so the text compared is the text the message
    // shows. This loses nothing: quoting keeps different strings different, and Hex gives each
    // 32-bit value its own text. The first disagreement throws, so later checks do not run.
    void Agree(const char* what, const std::string& inList, const std::string& inOther, const char* other)
    {
        if (!(inList == inOther))
            throw LoadError("the property list and " + std::string(other) + " disagree on the " + what + ": "
                + inList + " in the property list, " + inOther + " in " + other);
    }

    void AgreeText(const char* what, const std::string& inList, const std::string& inOther, const char* other)
    {
        Agree(what, Quoted(inList), Quoted(inOther), other);
    }

    void AgreeNumber(const char* what, int32_t inList, int32_t inOther, const char* other)
    {
        Agree(what, Hex(inList), Hex(inOther), other);
    }

    // What this host expects at each parameter index 1..5.
    struct ExpectedParameter {
        int32_t typeCode;
        const char* kind;
    };
    // Order matters: entry i describes the parameter registered at index i + 1, and
    // RunParameterSetup compares them by position. A parameter added to the module needs its entry
    // at the same place here; the assertion below catches a wrong count but not a wrong order.
    constexpr ExpectedParameter kExpected[] = {
        { kParamTypePoint, "point" },
        { kParamTypeFixedSlider, "fixed-point slider" },
        { kParamTypePopup, "popup" },
        { kParamTypeAngle, "angle" },
        { kParamTypeCheckbox, "check box" },
    };
    static_assert(std::size(kExpected) == ornavel::kDefinedParamCount);

} // namespace

// Runs the load steps once on a Module whose path is already set, writing each result straight
// into it. state_ holds pointers to this object's own maps and to the module's fields, so a loader
// must not be copied or moved, and the module must stay in place while it runs.
class ModuleLoader {
public:
    // Only the address of faults is kept, so the caller's object must outlive the loader.
    // Registration and parameter definitions land directly in the module through these pointers.
    ModuleLoader(Module& module, const Faults& faults)
        : module_(module)
    {
        state_.faults = &faults;
        state_.acquisitions = &acquisitions_;
        state_.releases = &releases_;
        state_.registration = &module.registration_;
        state_.definitions = &module.parameters_;
        callInfo_ = MakeCallInfo(state_, suiteAccess_);
    }

    // The order is fixed by what each step needs: the property list names the entry point, the
    // cross-check needs both the list and the registration record, and the three commands need the
    // resolved entry point.
    void Load()
    {
        Open();
        auto registration = reinterpret_cast<PluginDataEntryFunction>(Export("PluginDataEntryFunction2"));
        module_.propertyList_ = ParsePropertyList(ReadPropertyListBytes(module_.library_, module_.path_));
        RunRegistration(registration);
        ResolveEntryPoint();
        CrossCheckRegistration();
        RunGlobalSetup();
        RunParameterSetup();
        RunAbout();
    }

private:
    void Open()
    {
        std::string error;
        // The handle goes into the module at once, so when a later step throws, the module's
        // destructor closes the library.
        module_.library_ = OpenLibrary(module_.path_, error);
        if (module_.library_ == nullptr)
            throw LoadError(error);
    }

    void* Export(const std::string& name)
    {
        void* symbol = FindSymbol(module_.library_, name.c_str());
        if (symbol == nullptr)
            throw LoadError("it exports no " + name);
        return symbol;
    }

    void RunRegistration(PluginDataEntryFunction entry)
    {
        const HostError code = entry(&state_, Register);
        if (code != kHostErrNone)
            throw LoadError("registration failed with code " + std::to_string(code));
        // With no call the record would still hold its defaults, and a second call would have
        // overwritten the first; either way the cross-check would judge the wrong data.
        if (state_.registrationCalls != 1)
            throw LoadError("registration called the host's callback "
                + std::to_string(state_.registrationCalls) + " times, not once");
    }

    // The entry point is the one the property list names.
    void ResolveEntryPoint()
    {
        module_.mainEntry_ = reinterpret_cast<MainEntryFunction>(Export(module_.propertyList_.entryPoint));
    }

    void CrossCheckRegistration()
    {
        const PropertyList& list = module_.propertyList_;
        const Registration& reg = module_.registration_;
        constexpr const char* kReg = "registration";
        // Checked against the constant first, so the later comparison of the two kinds also proves
        // that registration named an effect.
        if (list.kind != FourCharCode("eFKT"))
            throw LoadError(
                "the property list's kind is '" + FourCharText(list.kind) + "', not an effect ('eFKT')");
        AgreeText("name", list.name, reg.name, kReg);
        AgreeText("match name", list.matchName, reg.matchName, kReg);
        AgreeText("category", list.category, reg.category, kReg);
        AgreeText("entry point", list.entryPoint, reg.entryPoint, kReg);
        AgreeNumber("kind", static_cast<int32_t>(list.kind), reg.kind, kReg);
        AgreeNumber("interface version", list.interfaceVersion, reg.interfaceVersion, kReg);
        AgreeNumber("interface sub-version", list.interfaceSubVersion, reg.interfaceSubVersion, kReg);
        AgreeText("support address", list.supportUrl, reg.supportUrl, kReg);
    }

    // Suite counts are compared before the code is returned, so an unreleased suite is reported
    // even when the command failed too. The maps must match in names and counts: a suite acquired
    // twice and released once gives 2 against 1 and throws.
    HostError Command(int32_t command, CallResult& result)
    {
        const HostError code = module_.mainEntry_(command, &callInfo_, &result, nullptr, nullptr, nullptr);
        if (acquisitions_ != releases_)
            throw LoadError("command " + std::to_string(command) + " left a suite acquired");
        return code;
    }

    void RunGlobalSetup()
    {
        CallResult result {};
        const HostError code = Command(kCommandGlobalSetup, result);
        if (code != kHostErrNone)
            throw LoadError("global set-up failed with code " + std::to_string(code));
        module_.globalSetup_ = GlobalSetupResult { result.version, result.flags, result.flags2 };
        const PropertyList& list = module_.propertyList_;
        constexpr const char* kSetup = "global set-up";
        AgreeNumber("version word", list.version, result.version, kSetup);
        AgreeNumber("flags word", list.flags, result.flags, kSetup);
        AgreeNumber("second flags word", list.flags2, result.flags2, kSetup);
    }

    void RunParameterSetup()
    {
        CallResult result {};
        const HostError code = Command(kCommandParamSetup, result);
        if (code != kHostErrNone)
            throw LoadError("parameter set-up failed with code " + std::to_string(code));
        module_.paramCount_ = result.paramCount;
        const std::vector<ParameterDefinition>& params = module_.parameters_;
        constexpr size_t kCount = std::size(kExpected);
        // The reported count must be one more than the number of registrations: five parameters go
        // with a count of 6. This check has to come before the loop below, which indexes params up
        // to kCount without looking at its size.
        if (params.size() != kCount || result.paramCount != static_cast<int32_t>(kCount + 1))
            throw LoadError("parameter set-up registered " + std::to_string(params.size())
                + " parameters and reported a count of " + std::to_string(result.paramCount)
                + "; the host expects " + std::to_string(kCount) + " and " + std::to_string(kCount + 1));
        for (size_t i = 0; i < kCount; ++i)
            if (params[i].record.typeCode != kExpected[i].typeCode)
                throw LoadError("parameter " + std::to_string(i + 1) + " (" + Quoted(params[i].name)
                    + ") has type " + std::to_string(params[i].record.typeCode) + "; the host expects a "
                    + kExpected[i].kind + " (" + std::to_string(kExpected[i].typeCode) + ")");
    }

    void RunAbout()
    {
        CallResult result {};
        const HostError code = Command(kCommandAbout, result);
        if (code != kHostErrNone)
            throw LoadError("about failed with code " + std::to_string(code));
        // strnlen stops at kMessageSize, so a message that fills the buffer without a terminator
        // is not read past its end.
        module_.aboutText_ = std::string(result.message, strnlen(result.message, kMessageSize));
    }

    Module& module_;
    CallState state_;
    HostSuiteAccess suiteAccess_ {};
    CallInfo callInfo_ {};
    std::map<std::string, int> acquisitions_;
    std::map<std::string, int> releases_;
};

// Only LoadError gets the path added; any other exception passes through unchanged. Whichever is
// thrown, the local module is destroyed on the way out and closes a library that was opened.
Module Module::Load(const std::filesystem::path& path, const Faults& faults)
{
    Module module;
    module.path_ = path;
    // Every step's error leaves the host naming the module it is about; the
    // steps (the property-list parser among them) say only what failed.
    try {
        // The loader is a temporary that dies at the end of this statement, so none of its
        // pointers into the module remain when the module is returned and perhaps moved.
        ModuleLoader(module, faults).Load();
    } catch (const LoadError& error) {
        throw LoadError("cannot load the effect module \"" + path.string() + "\": " + error.what());
    }
    return module;
}

// The members' default initializers run first, so library_ is null when the assignment tests it
// and there is nothing to close.
Module::Module(Module&& other) noexcept { *this = std::move(other); }

// Closes the library this object holds before taking over the other's. Exchanging the handle for
// null leaves one owner, so the library is closed once. Without the self-test, a self-move would
// close the library and then keep its dead handle.
Module& Module::operator=(Module&& other) noexcept
{
    if (this != &other) {
        if (library_ != nullptr)
            CloseLibrary(library_);
        path_ = std::move(other.path_);
        library_ = std::exchange(other.library_, nullptr);
        mainEntry_ = std::exchange(other.mainEntry_, nullptr);
        registration_ = std::move(other.registration_);
        propertyList_ = std::move(other.propertyList_);
        globalSetup_ = other.globalSetup_;
        parameters_ = std::move(other.parameters_);
        paramCount_ = other.paramCount_;
        aboutText_ = std::move(other.aboutText_);
    }
    return *this;
}

// The handle is null after a move or a failed open, and then there is nothing to close. Closing
// ends the life of the code behind mainEntry_, so a copy of that pointer must not be called
// afterwards.
Module::~Module()
{
    if (library_ != nullptr)
        CloseLibrary(library_);
}

} // namespace minihost
