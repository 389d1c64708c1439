/*
 * Plays the host to an effect module, taking its answers from the fuzz input and aborting when the
 * module breaks a rule. BuildHostileHost reads the worlds, call records and function tables from
 * the front of the input; the callbacks then read on from the same cursor, so an answer depends on
 * the calls made before it. SetAnsweringHost must name the host before a command runs, because the
 * maths and print callbacks find it that way and effect handles are checked against it. OpenBooks
 * goes before the command and CloseBooks after it, to compare what the callbacks noted with what
 * the module released and returned.
 */
#include "HostileHost.h"

#include "params/ParamIndex.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace ornavel::fuzz {

namespace {

    // Worlds stay small enough that a blurred render of several commands
    // takes milliseconds; 4096 pixels still allow a 4096 x 1 strip.
    constexpr int64_t kMaxPixels = 4096;

    // Borrowed, not owned: it has to be set again or cleared before the host it points to is
    // destroyed.
    HostileHost* answering = nullptr;

    // Bit 0 is the lowest: a mask of 5 clears the pointers dropped with bits 0 and 2 and leaves
    // the others as they were.
    template <typename T> void Drop(uint8_t mask, int bit, T& pointer)
    {
        if ((mask >> bit) & 1)
            pointer = nullptr;
    }

    // Only PerCall uses up input here. Its honest value doubles as the sane one, so the function
    // turns honest again when the input runs out.
    double Answer(FuzzInput& in, const MathAnswer& answer, double honest)
    {
        switch (answer.mode) {
        case MathMode::Honest:
            return honest;
        case MathMode::Fixed:
            return answer.fixed;
        case MathMode::PerCall:
            break;
        }
        return TakeDouble(in, honest);
    }

    MathAnswer TakeMathAnswer(FuzzInput& in)
    {
        // The number is cast by the order of MathMode: 0 is Honest, 1 Fixed, 2 PerCall. The fixed
        // value is read for 1 alone, so the other modes take a single byte.
        const uint8_t mode = TakeByte(in) % 3;
        return { static_cast<MathMode>(mode), mode == 1 ? TakeDouble(in, 0.0) : 0.0 };
    }

    double HostCosine(double x)
    {
        HostileHost& host = AnsweringHost();
        return Answer(host.in, host.cosine, std::cos(x));
    }

    double HostSine(double x)
    {
        HostileHost& host = AnsweringHost();
        return Answer(host.in, host.sine, std::sin(x));
    }

    double HostSquareRoot(double x)
    {
        HostileHost& host = AnsweringHost();
        return Answer(host.in, host.squareRoot, std::sqrt(x));
    }

    // Unbounded, as a real host's print is: a text too long for the buffer
    // runs past it, and AddressSanitizer's interceptor sees that. Sometimes
    // it writes nothing at all.
    int HostFormatPrint(char* buffer, const char* format, ...)
    {
        HostileHost& host = AnsweringHost();
        if (buffer == nullptr || format == nullptr)
            ModuleFault("print without a buffer or a format");
        // One tag in four fails with the buffer untouched, so a module that ignores the result
        // goes on with whatever the buffer held before. A zero byte prints.
        if (TakeByte(host.in) % 4 == 1)
            return -1;
        va_list values;
        va_start(values, format);
        const int length = std::vsprintf(buffer, format, values);
        va_end(values);
        return length;
    }

    // The value a check-out hands back when the host is honest: the effect's
    // defaults, "Center" in the middle of the input.
    void SaneValue(const HostileHost& host, int32_t index, int32_t (&words)[2])
    {
        words[0] = words[1] = 0;
        switch (index) {
        case kParamCenter:
            // The division comes first and drops the half pixel: a width of 9 gives 4 * 65536 =
            // 262144. The real size is used, not the one the record claims.
            words[0] = host.input->width / 2 * 65536;
            words[1] = host.input->height / 2 * 65536;
            break;
        case kParamSize:
            words[0] = 20 * 65536;
            break;
        case kParamMirroring:
            words[0] = 6;
            break;
        default:
            break;
        }
    }

    HostError CheckoutParam(
        HostEffectRef effect, int32_t index, int32_t, int32_t, int32_t, ParamRecord* record)
    {
        HostileHost& host = HostOf(effect);
        if (record == nullptr)
            ModuleFault("parameter check-out without a record");
        // An index outside the range leaves the record unwritten and in neither book, so releasing
        // it afterwards is a fault unless an earlier check-out noted it.
        if (index < kParamCenter || index > kParamFloatingCenter)
            return Returned(host, kNoSuchParam);
        int32_t words[2];
        SaneValue(host, index, words);
        words[0] = TakeInt(host.in, words[0]);
        words[1] = TakeInt(host.in, words[1]);
        record->identifier = index;
        std::memcpy(&record->value, words, sizeof words);
        // The value is already in the record when the code is drawn, so a refused check-out still
        // leaves a value behind. Code 0 puts the record among those that must come back, any other
        // among those that may.
        const HostError code = TakeInt(host.in, 0);
        (code == 0 ? host.paramsHeld : host.paramsRefused).insert(record);
        return Returned(host, code);
    }

    HostError ReleaseParam(HostEffectRef effect, ParamRecord* record)
    {
        // Each release erases one entry, so a record checked out twice has to be released twice.
        // The held book is searched first, so a release that is owed is settled before an optional
        // one.
        HostileHost& host = HostOf(effect);
        // A record whose check-out was refused may come back too; any other
        // is not the host's.
        if (auto held = host.paramsHeld.find(record); held != host.paramsHeld.end())
            host.paramsHeld.erase(held);
        else if (auto refused = host.paramsRefused.find(record); refused != host.paramsRefused.end())
            host.paramsRefused.erase(refused);
        else
            ModuleFault("release of a parameter record the host did not check out");
        // This code does not go through Returned, so the module may not pass it on as its result
        // unless it is acceptable for another reason.
        return TakeInt(host.in, 0);
    }

    HostError RegisterParam(HostEffectRef effect, int32_t, const ParamRecord* record)
    {
        HostileHost& host = HostOf(effect);
        if (record == nullptr)
            ModuleFault("registration without a record");
        // strnlen gives kParamNameSize when none of the name's bytes is zero, so the longest name
        // accepted has kParamNameSize - 1 characters.
        if (strnlen(record->name, kParamNameSize) == kParamNameSize)
            ModuleFault("parameter name without its terminator");
        return Returned(host, TakeInt(host.in, 0));
    }

    HostError AcquireSuite(void* hostPointer, const char* name, int32_t version, const void** suite)
    {
        auto& host = *static_cast<HostileHost*>(hostPointer);
        if (name == nullptr || suite == nullptr)
            ModuleFault("suite acquisition without a name or a place for the suite");
        // The honest table is asked for first, to learn whether the suite exists at all; an
        // unknown name or version uses up no input and opens no loan.
        const void* table = SuiteTable(name, version, false);
        if (table == nullptr) { // not one of the host's suites
            *suite = nullptr;
            return 0x0515;
        }
        // The code is read before the case is chosen, even for cases that do not use it. A drawn 0
        // is replaced, since with 0 a refusal would look like a success to the module.
        HostError error = TakeInt(host.in, 0x0517);
        if (error == 0)
            error = 0x0517;
        // Loans are kept by name alone, so two versions of one suite share a count. A refusal
        // leaves an entry with both counts at 0, which CloseBooks accepts.
        SuiteLoan& loan = host.loans[name];
        switch (TakeByte(host.in) % 8) {
        case 1: // refused
            *suite = nullptr;
            return error;
        case 2: // refused, and a suite all the same
            *suite = table;
            ++loan.loose;
            return error;
        case 3: // no error, and no suite
            *suite = nullptr;
            return 0;
        // The functions are missing but the acquisition succeeded, so it counts as held and the
        // module still owes a release.
        case 4: // a suite without its functions
            *suite = SuiteTable(name, version, true);
            ++loan.held;
            return 0;
        default:
            *suite = table;
            ++loan.held;
            return 0;
        }
    }

    HostError ReleaseSuite(void* hostPointer, const char* name, int32_t)
    {
        auto& host = *static_cast<HostileHost*>(hostPointer);
        if (name == nullptr)
            ModuleFault("suite release without a name");
        // Held loans are used up before loose ones. With one of each, the first release settles
        // the debt, the second is allowed and a third is a fault.
        SuiteLoan& loan = host.loans[name];
        if (loan.held > 0)
            --loan.held;
        else if (loan.loose > 0)
            --loan.loose;
        else
            ModuleFault("release of a suite the module does not hold");
        return TakeInt(host.in, 0);
    }

    // The layer check-out reports the input's bounds, or whatever the input says.
    HostError CheckoutLayer(HostEffectRef effect, int32_t, int32_t, const RenderRequest* request, int32_t,
        int32_t, int32_t, CheckoutResult* result)
    {
        HostileHost& host = HostOf(effect);
        if (request == nullptr || result == nullptr)
            ModuleFault("layer check-out without its request or result");
        FuzzInput& in = host.in;
        // A braced list is evaluated left to right, so the edges take their input in the order
        // left, top, right, bottom. The result is filled in even when the code returned below is
        // an error.
        result->maxResultRect = { TakeInt(in, 0), TakeInt(in, 0), TakeInt(in, host.input->width),
            TakeInt(in, host.input->height) };
        result->resultRect = request->rect;
        return Returned(host, TakeInt(in, 0));
    }

    // Tag 1 gives no world, 2 the wrong one, 0 and 3 the expected one. A world given is one of the
    // host's own records, so KnownWorld can recognise its address later.
    World* ChooseWorld(HostileHost& host, HostWorld& sane, HostWorld& other)
    {
        switch (TakeByte(host.in) % 4) {
        case 1:
            return nullptr;
        case 2:
            return &other.record;
        default:
            return &sane.record;
        }
    }

    // World and code are drawn separately, so a null world may come with 0 and a usable world with
    // an error. The module has to check both.
    HostError CheckoutLayerPixels(HostEffectRef effect, int32_t, World** world)
    {
        HostileHost& host = HostOf(effect);
        if (world == nullptr)
            ModuleFault("pixel check-out without a place for the world");
        *world = ChooseWorld(host, *host.input, *host.output);
        return Returned(host, TakeInt(host.in, 0));
    }

    HostError CheckoutOutput(HostEffectRef effect, World** world)
    {
        HostileHost& host = HostOf(effect);
        if (world == nullptr)
            ModuleFault("output check-out without a place for the world");
        *world = ChooseWorld(host, *host.output, *host.input);
        return Returned(host, TakeInt(host.in, 0));
    }

    template <typename T> std::unique_ptr<T> Zeroed() { return std::make_unique<T>(); }

    Depth TakeDepth(FuzzInput& in, Depth sane)
    {
        const uint8_t tag = TakeByte(in);
        // An odd tag picks by its upper seven bits: 3 gives index 1 and 5 gives index 2, wrapped
        // to the number of depths.
        return tag % 2 == 0 ? sane : static_cast<Depth>((tag / 2) % std::size(minihost::kDepths));
    }

    // Width and height within the host's pixel budget.
    void TakeSize(FuzzInput& in, int32_t& width, int32_t& height)
    {
        width = TakeDimension(in, 9);
        height = TakeDimension(in, 7);
        // The product is taken in 64 bits so that it cannot overflow, and the test on width keeps
        // the division from a zero. A 100 x 50 world becomes 100 x 40; a width above 4096 with a
        // positive height gets height 0.
        if (width > 0 && int64_t { width } * height > kMaxPixels)
            height = static_cast<int32_t>(kMaxPixels / width);
    }

    // The edges are drawn independently, so the rectangle may be empty, inverted or far outside
    // the world.
    HostRect TakeRect(FuzzInput& in, const HostRect& sane)
    {
        return { TakeInt(in, sane.left), TakeInt(in, sane.top), TakeInt(in, sane.right),
            TakeInt(in, sane.bottom) };
    }

} // namespace

void ModuleFault(const char* what)
{
    std::fprintf(stderr, "module fault: %s\n", what);
    std::abort();
}

HostileHost& HostOf(HostEffectRef effect)
{
    // The handle is compared and not followed, so a garbage one is reported instead of read
    // through. The null test is needed as well, since a null handle would equal an unset host.
    if (effect != reinterpret_cast<HostEffectRef>(answering) || answering == nullptr)
        ModuleFault("a host function called with another effect handle");
    return *answering;
}

HostileHost& AnsweringHost() { return *answering; }

void SetAnsweringHost(HostileHost* host) { answering = host; }

HostWorld& KnownWorld(HostileHost& host, const World* world)
{
    if (world != nullptr) {
        // Parameter 0 holds a copy of the input's record at another address, so both addresses
        // stand for the input. Callers get the HostWorld with its real size, whatever the module
        // wrote into the record.
        if (world == &host.input->record || (host.records[0] && world == &host.records[0]->value.layer))
            return *host.input;
        if (world == &host.output->record)
            return *host.output;
    }
    ModuleFault("a world the host never gave");
}

HostError Returned(HostileHost& host, HostError code)
{
    // A code that skips this call is not in the set CloseBooks consults, so a callback whose error
    // the module may pass on must return through here.
    host.codesReturned.insert(code);
    return code;
}

bool SuiteHeld(const HostileHost& host, const char* name)
{
    // find leaves the map alone, where indexing would add an empty loan. A loose loan does not
    // count as held.
    const auto loan = host.loans.find(name);
    return loan != host.loans.end() && loan->second.held > 0;
}

HostUtilities HostileUtilities(FuzzInput& in)
{
    // The initialisers go by position and must follow the order of the fields in HostUtilities.
    HostUtilities utilities { &CheckoutParam, &ReleaseParam, &RegisterParam, &HostCosine, &HostSine,
        &HostSquareRoot, &HostFormatPrint, &HostFill };
    // Each bit of the mask takes one function away.
    const uint8_t missing = TakeMask(in);
    Drop(missing, 0, utilities.checkoutParam);
    Drop(missing, 1, utilities.releaseParam);
    Drop(missing, 2, utilities.registerParam);
    Drop(missing, 3, utilities.cosine);
    Drop(missing, 4, utilities.sine);
    Drop(missing, 5, utilities.squareRoot);
    Drop(missing, 6, utilities.formatPrint);
    Drop(missing, 7, utilities.fill);
    return utilities;
}

// The order of the reads is the format of the input: adding or moving one changes what saved
// inputs mean. The host keeps the data pointer for its callbacks, so the bytes must outlive it.
std::unique_ptr<HostileHost> BuildHostileHost(const uint8_t* data, size_t size)
{
    auto host = std::make_unique<HostileHost>();
    host->in = { data, size, 0 };
    FuzzInput& in = host->in;

    // The worlds: the output at the input's depth and size unless the input
    // says otherwise.
    const Depth inputDepth = TakeDepth(in, Depth::Bits8);
    int32_t width, height;
    TakeSize(in, width, height);
    host->input = BuildWorld(in, inputDepth, width, height);
    const Depth outputDepth = TakeDepth(in, inputDepth);
    // Without a new size, width and height still hold the input's, which the output then shares.
    if (TakeByte(in) % 4 == 3)
        TakeSize(in, width, height);
    host->output = BuildWorld(in, outputDepth, width, height);

    host->utilities = std::make_unique<HostUtilities>(HostileUtilities(in));
    host->cosine = TakeMathAnswer(in);
    host->sine = TakeMathAnswer(in);
    host->squareRoot = TakeMathAnswer(in);
    // One tag in eight turns failures on, and the next byte gives an interval from 1 to 16; 1
    // makes every sampling call fail.
    host->sampleFailEvery = TakeByte(in) % 8 == 7 ? 1 + TakeByte(in) % 16 : 0;
    host->sampleCode = TakeInt(in, 0x0100);

    host->suiteAccess = std::make_unique<HostSuiteAccess>(HostileSuiteAccess(*host));

    auto callInfo = Zeroed<CallInfo>();
    // The handle is the host's own address, which HostOf compares with the answering host. The
    // host must therefore stay where it was allocated; moving the unique_ptr does not move it.
    callInfo->effect = reinterpret_cast<HostEffectRef>(host.get());
    callInfo->currentTime = TakeInt(in, 0);
    callInfo->timeStep = TakeInt(in, 100);
    callInfo->timeScale = TakeInt(in, 2400);
    callInfo->shutterAngle = TakeInt(in, 0);
    callInfo->shutterPhase = TakeInt(in, 0);
    callInfo->layerWidth = TakeInt(in, host->input->width);
    callInfo->layerHeight = TakeInt(in, host->input->height);
    callInfo->downsampleX = { TakeInt(in, 1), static_cast<uint32_t>(TakeInt(in, 1)) };
    callInfo->downsampleY = { TakeInt(in, 1), static_cast<uint32_t>(TakeInt(in, 1)) };
    callInfo->pixelAspect = { TakeInt(in, 1), static_cast<uint32_t>(TakeInt(in, 1)) };
    const uint8_t missing = TakeMask(in);
    callInfo->utilities = host->utilities.get();
    callInfo->suiteAccess = host->suiteAccess.get();
    // Bits 0 and 1 clear the module's pointers while the host still owns the tables; bits 2 and 3
    // clear functions inside the suite table, which the module sees through its pointer.
    Drop(missing, 0, callInfo->utilities);
    Drop(missing, 1, callInfo->suiteAccess);
    Drop(missing, 2, host->suiteAccess->acquireSuite);
    Drop(missing, 3, host->suiteAccess->releaseSuite);
    host->callInfo = std::move(callInfo);

    // The host's message before the command: none, or any bytes, perhaps
    // without a terminator.
    host->callResult = Zeroed<CallResult>();
    if (TakeByte(in) % 4 == 3) {
        const size_t length = TakeByte(in) % (kMessageSize + 1);
        // Setting the lowest bit keeps every byte from being zero, so 0 becomes 1 and the text
        // cannot end early. The terminator comes from the zeroed rest of the record, and a length
        // of kMessageSize leaves none.
        for (size_t i = 0; i < length; ++i)
            host->callResult->message[i] = static_cast<char>(TakeByte(in) | 1);
    }

    // The parameter array: record 0 holds the input world by value.
    host->params = std::make_unique<ParamRecord*[]>(kParamCount);
    const uint8_t absent = TakeMask(in);
    for (int32_t i = 0; i < kParamCount; ++i) {
        host->records[i] = Zeroed<ParamRecord>();
        // An absent parameter is null only in the array the module sees; its record still exists,
        // so record 0 can be filled below in either case.
        host->params[static_cast<size_t>(i)] = (absent >> i) & 1 ? nullptr : host->records[i].get();
    }
    host->records[0]->value.layer = host->input->record;

    // Smart render.
    host->preRenderInput = Zeroed<PreRenderInput>();
    // The sane request covers the real output, even where the output's record claims another size.
    host->preRenderInput->request.rect = TakeRect(in, { 0, 0, host->output->width, host->output->height });
    host->preRenderInput->request.field = TakeInt(in, 0);
    host->preRenderOutput = Zeroed<PreRenderOutput>();
    host->preRenderCallbacks = std::make_unique<PreRenderCallbacks>(HostilePreRenderCallbacks());
    host->smartRenderInput = Zeroed<SmartRenderInput>();
    host->smartRenderInput->request.rect = TakeRect(in, { 0, 0, host->output->width, host->output->height });
    host->smartRenderCallbacks = std::make_unique<SmartRenderCallbacks>(HostileSmartRenderCallbacks());
    // The extras hold bare pointers into records the host owns, so those have to be built first.
    host->preRenderExtra = std::make_unique<SmartPreRenderExtra>(SmartPreRenderExtra {
        host->preRenderInput.get(), host->preRenderOutput.get(), host->preRenderCallbacks.get() });
    host->smartRenderExtra = std::make_unique<SmartRenderExtra>(
        SmartRenderExtra { host->smartRenderInput.get(), host->smartRenderCallbacks.get() });
    // Bits 0 to 2 remove callbacks from their tables, and bits 3 to 7 clear pointers in the
    // extras. The owning pointers stay set, so nothing is lost or freed early.
    const uint8_t smartMissing = TakeMask(in);
    Drop(smartMissing, 0, host->preRenderCallbacks->checkoutLayer);
    Drop(smartMissing, 1, host->smartRenderCallbacks->checkoutLayerPixels);
    Drop(smartMissing, 2, host->smartRenderCallbacks->checkoutOutput);
    Drop(smartMissing, 3, host->preRenderExtra->input);
    Drop(smartMissing, 4, host->preRenderExtra->output);
    Drop(smartMissing, 5, host->preRenderExtra->callbacks);
    Drop(smartMissing, 6, host->smartRenderExtra->input);
    Drop(smartMissing, 7, host->smartRenderExtra->callbacks);
    return host;
}

PreRenderCallbacks HostilePreRenderCallbacks() { return { &CheckoutLayer }; }

SmartRenderCallbacks HostileSmartRenderCallbacks() { return { &CheckoutLayerPixels, &CheckoutOutput }; }

HostSuiteAccess HostileSuiteAccess(HostileHost& host) { return { &host, &AcquireSuite, &ReleaseSuite }; }

// Codes are cleared too, so an error from one command cannot excuse the same result from a later
// one. The input cursor stays, and the next command reads on from there.
void OpenBooks(HostileHost& host)
{
    host.loans.clear();
    host.paramsHeld.clear();
    host.paramsRefused.clear();
    host.codesReturned.clear();
}

// Loose loans and refused parameter records are not checked, since giving them back is optional.
// The result is judged last: if a callback noted code 7, a result of 7 passes, while an unnoted
// code other than the module's own three aborts.
void CloseBooks(HostileHost& host, HostError result)
{
    for (const auto& [name, loan] : host.loans)
        if (loan.held != 0) {
            std::fprintf(stderr, "suite %s held %d times after the command\n", name.c_str(), loan.held);
            ModuleFault("a suite not released by the end of the command");
        }
    if (!host.paramsHeld.empty())
        ModuleFault("a parameter record not released by the end of the command");
    if (result != kHostErrNone && result != kHostErrOutOfMemory && result != kHostErrInternal
        && host.codesReturned.count(result) == 0) {
        std::fprintf(stderr, "result %d\n", result);
        ModuleFault("a result that is neither the module's own nor the host's");
    }
}

} // namespace ornavel::fuzz
