/*
 * The boundary between an effect module and its host.
 *
 * Everything that crosses the module boundary is declared here and only here:
 * the module and the stand-in host both include this header, so they cannot
 * disagree on a layout. It is plain C-compatible data: fixed-width integers,
 * doubles, floats, data pointers and function pointers. Nothing in it throws;
 * every function type is a C function, and no exception may cross it in
 * either direction.
 *
 * Conventions used throughout:
 *   - Error codes are 32-bit signed integers: 0 success, 4 out of memory,
 *     516 a failure of the effect's own. Every other value comes from the
 *     host, and the module hands it back unchanged.
 *   - Fixed point is signed 16.16: the value times 65536 in an int32_t.
 *   - Times are signed 32-bit host time units; a time t means t / timeScale
 *     seconds. The time step is the length of one frame in those units.
 *   - Rectangles are left, top, right, bottom; empty when left >= right or
 *     top >= bottom. Right and bottom are exclusive.
 *   - Four-character codes are 32-bit values. Pixel-format codes are stored
 *     so that their four bytes in memory spell the code; the kind code of
 *     registration has its first character in the most significant byte.
 *
 * What the module relies on from the host, beyond the layouts:
 *   - Threads. Commands may come on several threads at once: the module
 *     keeps no state of its own between or across commands, and a command
 *     calls the host functions it is handed only on the thread it came on,
 *     with one exception. Inside the iterate call the host may run the
 *     per-pixel routine on several threads at once, and from those threads the module
 *     calls, concurrently, exactly two host functions: the depth's
 *     subpixelSample and HostUtilities.squareRoot (the motion-blur routine).
 *     Both must be safe to call from several threads at once; no other host
 *     function is ever called from a per-pixel routine. Nothing is thrown or
 *     allocated on those threads.
 *   - Lifetimes. A suite stays valid from acquireSuite until the matching
 *     releaseSuite; the module releases every suite it acquired before the
 *     command returns, whichever way it returns, and keeps no suite between
 *     commands. A parameter record checked out with checkoutParam is copied
 *     and released at once. The worlds of a smart render (checkoutLayerPixels,
 *     checkoutOutput) and the classic render's output and input layer are
 *     used only until that command returns; the module keeps no pointer into
 *     any host record after a command returns.
 *   - Text. CallResult.message may reach the module without a terminator: it
 *     is read at most to kMessageSize bytes. What the module writes there
 *     (the about text) it terminates itself, within kMessageSize bytes, and it
 *     never hands formatPrint more than fits. Every text the module hands the
 *     host (names, the registration strings) is zero-terminated.
 */
#ifndef ORNAVEL_HOST_INTERFACE_H
#define ORNAVEL_HOST_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Basic types ------------------------------------------------------- */

typedef int32_t HostError;
typedef int32_t HostFixed; /* signed 16.16 */

enum {
    kHostErrNone = 0,
    kHostErrOutOfMemory = 4,
    kHostErrInternal = 516 /* every failure of the effect's own */
};

/* Opaque handle the host gives the effect with every call; the effect only
 * passes it back as the first argument of host functions. */
typedef struct HostEffect* HostEffectRef;

/* A rational: signed numerator over unsigned denominator. */
typedef struct HostRational {
    int32_t num;
    uint32_t den;
} HostRational;

typedef struct HostRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} HostRect;

/* ---- Pixels ------------------------------------------------------------ */

/* Channel order alpha, red, green, blue at every depth. 8-bit channels run
 * 0..255, 16-bit channels 0..32768, float channels nominally 0..1. */
typedef struct Pixel8 {
    uint8_t alpha, red, green, blue;
} Pixel8;

typedef struct Pixel16 {
    uint16_t alpha, red, green, blue;
} Pixel16;

typedef struct PixelFloat {
    float alpha, red, green, blue;
} PixelFloat;

/* Pixel-format codes; the four bytes in memory spell the code (ASCII
 * characters, so every code is a positive int). */
#define HOST_PIXEL_CODE(a, b, c, d) ((a) | ((b) << 8) | ((c) << 16) | ((d) << 24))

enum {
    kPixelFormatArgb32 = HOST_PIXEL_CODE('a', 'r', 'g', 'b'),  /* 8-bit, 0x62677261 */
    kPixelFormatArgb64 = HOST_PIXEL_CODE('a', '6', '4', 'b'),  /* 16-bit */
    kPixelFormatArgb128 = HOST_PIXEL_CODE('a', '1', '2', '8'), /* float */
    kPixelFormatInvalid = HOST_PIXEL_CODE('b', 'a', 'd', 'f')  /* never a real format, 0x66646162 */
};

/* ---- Worlds ------------------------------------------------------------ */

enum {
    kWorldFlagDeep = 1 /* bit 0: 16 bits per channel */
};

/* An image buffer owned by the host. The effect reads flags, width, height,
 * extent and origin; the pixels are reached only by the host's sampler,
 * fill and iterate functions. Row r starts at data + r * rowBytes; a row
 * holds width pixels of the world's depth. */
typedef struct World {
    int32_t flags;     /* kWorldFlagDeep and host bits */
    int32_t width;     /* pixels per row */
    int32_t height;    /* rows */
    int32_t rowBytes;  /* bytes from one row to the next, at least width * pixel size */
    void* data;        /* first pixel of row 0 */
    HostRect extent;   /* the part of the world that holds valid pixels, in its own pixels */
    int32_t originX;   /* where the world's pixel (0, 0) lies in the layer, in pixels */
    int32_t originY;
    void* hostData;    /* the host's own, never read by the effect */
} World;

/* ---- Parameters -------------------------------------------------------- */

/* Type codes of the parameter kinds. */
enum {
    kParamTypeLayer = 0,
    kParamTypeSlider = 1, /* integer slider, unused by this effect */
    kParamTypeFixedSlider = 2,
    kParamTypeAngle = 3,
    kParamTypeCheckbox = 4,
    kParamTypeColor = 5, /* unused by this effect */
    kParamTypePoint = 6,
    kParamTypePopup = 7
};

enum { kParamNameSize = 32, kParamTextSize = 32 };

/* Point: x and y as 16.16. At render time they are pixels of the input world;
 * the defaults are per cent of the layer's width and height. */
typedef struct PointDef {
    HostFixed xValue;
    HostFixed yValue;
    uint8_t restrictBounds; /* non-zero: the point must stay inside the layer */
    uint8_t reserved[3];
    HostFixed xDefault;
    HostFixed yDefault;
} PointDef;

/* Fixed-point slider. */
typedef struct FixedSliderDef {
    HostFixed value;
    char valueText[kParamTextSize];        /* shown beside the value; empty by default */
    char valueDescription[kParamTextSize]; /* empty by default */
    HostFixed validMin;
    HostFixed validMax;
    HostFixed sliderMin;
    HostFixed sliderMax;
    HostFixed defaultValue;
    int16_t precision;    /* decimal places shown */
    int16_t displayFlags;
} FixedSliderDef;

/* Popup: value is the choice number counted from 1. */
typedef struct PopupDef {
    int32_t value;
    int16_t numChoices;
    int16_t defaultValue;
    const char* choices; /* names separated by '|', static text of the effect */
} PopupDef;

/* Angle in degrees as 16.16. */
typedef struct AngleDef {
    HostFixed value;
    HostFixed defaultValue;
} AngleDef;

/* Check box: value 0 off, anything else on. */
typedef struct CheckboxDef {
    int32_t value;
    uint8_t defaultValue;
    uint8_t reserved[3];
    const char* label; /* text shown beside the box, static text of the effect */
} CheckboxDef;

/* Every kind keeps its current value in the first 32-bit word(s) of the
 * value part, so a reader may take the first word without knowing the kind;
 * a layer holds its world by value. */
typedef union ParamValue {
    World layer;
    PointDef point;
    FixedSliderDef fixedSlider;
    PopupDef popup;
    AngleDef angle;
    CheckboxDef checkbox;
} ParamValue;

/* One parameter record, as registered and as checked out. */
typedef struct ParamRecord {
    int32_t identifier; /* stored in the host's projects; must never change */
    int32_t typeCode;   /* kParamType... */
    char name[kParamNameSize]; /* zero-terminated, at most 31 characters */
    ParamValue value;
} ParamRecord;

/* Parameter records of a command: index 0 is the input layer, the effect's
 * registered parameters follow in registration order. */
typedef ParamRecord** ParamArray;

/* ---- Host utility functions -------------------------------------------- */

typedef struct HostUtilities {
    /* Parameter value at a time. The effect reads the value and then checks
     * the record back in with releaseParam. */
    HostError (*checkoutParam)(HostEffectRef effect, int32_t index, int32_t time,
        int32_t timeStep, int32_t timeScale, ParamRecord* record);
    HostError (*releaseParam)(HostEffectRef effect, ParamRecord* record);
    /* Parameter set-up: index -1 appends the record. */
    HostError (*registerParam)(HostEffectRef effect, int32_t index, const ParamRecord* record);
    double (*cosine)(double x);
    double (*sine)(double x);
    double (*squareRoot)(double x);
    /* As the C library's sprintf: unbounded, the caller bounds the buffer. */
    int (*formatPrint)(char* buffer, const char* format, ...);
    /* Fills rect (or the whole world when null) with colour (transparent
     * black when null). */
    HostError (*fill)(HostEffectRef effect, const Pixel8* colour, const HostRect* rect, World* world);
} HostUtilities;

/* ---- Suites ------------------------------------------------------------ */

/* Suites are acquired by name and version and released with the same pair.
 * A non-zero error or a null suite means the suite is unavailable. */
typedef struct HostSuiteAccess {
    void* host; /* the host's own, passed back to both functions */
    HostError (*acquireSuite)(void* host, const char* name, int32_t version, const void** suite);
    HostError (*releaseSuite)(void* host, const char* name, int32_t version);
} HostSuiteAccess;

#define HOST_SUITE_ITERATE8 "PF Iterate8 Suite"
#define HOST_SUITE_ITERATE16 "PF iterate16 Suite"
#define HOST_SUITE_ITERATE_FLOAT "PF iterateFloat Suite"
#define HOST_SUITE_SAMPLING8 "PF Sampling8 Suite"
#define HOST_SUITE_SAMPLING16 "PF Sampling16 Suite"
#define HOST_SUITE_SAMPLING_FLOAT "PF SamplingFloat Suite"
#define HOST_SUITE_WORLD "PF World Suite"

enum {
    kIterateSuiteVersion = 1,
    kSamplingSuiteVersion = 1,
    kWorldSuiteVersion = 2
};

/* Per-pixel routine: called once for every pixel of the iterated area,
 * possibly on several threads at once. x and y are the pixel's column and
 * row in the destination world; in is the source pixel (null without a
 * source world), out the destination pixel. A non-zero result is reported
 * back by iterate. */
typedef HostError (*PixelFunction8)(void* refcon, int32_t x, int32_t y, Pixel8* in, Pixel8* out);
typedef HostError (*PixelFunction16)(void* refcon, int32_t x, int32_t y, Pixel16* in, Pixel16* out);
typedef HostError (*PixelFunctionFloat)(void* refcon, int32_t x, int32_t y, PixelFloat* in, PixelFloat* out);

struct CallInfo;

/* The iterate suites. iterate visits every pixel of area (in destination
 * pixels) once and returns the first non-zero code, in row-major order, that
 * a call of the routine returned, else 0. progressBase and progressFinal
 * describe the share of the host's progress bar this pass covers. */
typedef struct IterateSuite8 {
    HostError (*iterate)(struct CallInfo* callInfo, int32_t progressBase, int32_t progressFinal,
        World* source, const HostRect* area, void* refcon, PixelFunction8 routine, World* destination);
} IterateSuite8;

typedef struct IterateSuite16 {
    HostError (*iterate)(struct CallInfo* callInfo, int32_t progressBase, int32_t progressFinal,
        World* source, const HostRect* area, void* refcon, PixelFunction16 routine, World* destination);
} IterateSuite16;

typedef struct IterateSuiteFloat {
    HostError (*iterate)(struct CallInfo* callInfo, int32_t progressBase, int32_t progressFinal,
        World* source, const HostRect* area, void* refcon, PixelFunctionFloat routine, World* destination);
} IterateSuiteFloat;

/* What a sampling call reads besides the position. The effect sets
 * sourceWorld and leaves every other member zero. */
typedef struct SamplingParams {
    World* sourceWorld;
    int32_t reserved[8];
} SamplingParams;

/* The sampling suites. nearestSample takes the pixel at the position;
 * subpixelSample interpolates bilinearly. Positions are 16.16 pixels of the
 * source world: 0 is its first pixel, (width - 1) * 65536 its last. */
typedef struct SamplingSuite8 {
    HostError (*nearestSample)(HostEffectRef effect, HostFixed x, HostFixed y, const SamplingParams* params, Pixel8* out);
    HostError (*subpixelSample)(HostEffectRef effect, HostFixed x, HostFixed y, const SamplingParams* params, Pixel8* out);
} SamplingSuite8;

typedef struct SamplingSuite16 {
    HostError (*nearestSample)(HostEffectRef effect, HostFixed x, HostFixed y, const SamplingParams* params, Pixel16* out);
    HostError (*subpixelSample)(HostEffectRef effect, HostFixed x, HostFixed y, const SamplingParams* params, Pixel16* out);
} SamplingSuite16;

typedef struct SamplingSuiteFloat {
    HostError (*nearestSample)(HostEffectRef effect, HostFixed x, HostFixed y, const SamplingParams* params, PixelFloat* out);
    HostError (*subpixelSample)(HostEffectRef effect, HostFixed x, HostFixed y, const SamplingParams* params, PixelFloat* out);
} SamplingSuiteFloat;

/* The world suite, version 2. getPixelFormat writes the world's format code. */
typedef struct WorldSuite2 {
    HostError (*newWorld)(HostEffectRef effect, int32_t width, int32_t height, int32_t pixelFormat, World* world);
    HostError (*disposeWorld)(HostEffectRef effect, World* world);
    HostError (*getPixelFormat)(const World* world, int32_t* pixelFormat);
} WorldSuite2;

/* ---- Command records --------------------------------------------------- */

/* What the host tells the effect with every command; read only. */
typedef struct CallInfo {
    HostEffectRef effect;
    int32_t currentTime;
    int32_t timeStep;
    int32_t timeScale;
    HostFixed shutterAngle; /* 16.16 fraction of the time step; 0: shutter closed */
    HostFixed shutterPhase; /* 16.16 fraction of the time step */
    int32_t layerWidth;     /* the layer's full-resolution width in pixels */
    int32_t layerHeight;
    HostRational downsampleX;
    HostRational downsampleY;
    HostRational pixelAspect;
    const HostUtilities* utilities;
    const HostSuiteAccess* suiteAccess; /* may be null on a broken host */
} CallInfo;

enum { kMessageSize = 256 };

/* What the effect answers; written by the effect. */
typedef struct CallResult {
    int32_t version;    /* packed: major << 19 | minor << 15 | fix << 11 | stage << 9 | build */
    int32_t flags;
    int32_t flags2;
    int32_t paramCount; /* the registered parameters plus the input layer */
    char message[kMessageSize]; /* zero-terminated text the host shows */
} CallResult;

/* Commands of MainEntry. */
enum {
    kCommandAbout = 0,
    kCommandGlobalSetup = 1,
    kCommandParamSetup = 4,
    kCommandRender = 11,
    kCommandSmartPreRender = 23,
    kCommandSmartRender = 24
};

/* ---- Smart render ------------------------------------------------------ */

/* What the host asks a smart command to produce. */
typedef struct RenderRequest {
    HostRect rect;               /* the output rectangle wanted, in output pixels */
    int32_t field;               /* field selector */
    int32_t channelMask;
    uint8_t preserveRgbOfZeroAlpha; /* keep colour under alpha 0 */
    uint8_t reserved[3];
    int32_t reserved2[4];
} RenderRequest;

/* Result of a layer check-out in pre-render. */
typedef struct CheckoutResult {
    HostRect resultRect;    /* what the host will deliver */
    HostRect maxResultRect; /* the most the layer can ever deliver */
    int32_t reserved[4];
} CheckoutResult;

typedef struct PreRenderInput {
    RenderRequest request;
    int32_t bitDepth; /* the host's bits per channel: 8, 16 or 32 */
    int32_t reserved[3];
} PreRenderInput;

typedef struct PreRenderOutput {
    HostRect resultRect;    /* the rectangle the effect will produce */
    HostRect maxResultRect; /* the most the effect could produce */
    int32_t flags;
    int32_t reserved[3];
} PreRenderOutput;

typedef struct PreRenderCallbacks {
    /* Checks out the layer of parameter index under checkoutId for the
     * request at the given time; fills result. */
    HostError (*checkoutLayer)(HostEffectRef effect, int32_t index, int32_t checkoutId,
        const RenderRequest* request, int32_t time, int32_t timeStep, int32_t timeScale,
        CheckoutResult* result);
} PreRenderCallbacks;

typedef struct SmartPreRenderExtra {
    PreRenderInput* input;
    PreRenderOutput* output;
    const PreRenderCallbacks* callbacks;
} SmartPreRenderExtra;

typedef struct SmartRenderInput {
    RenderRequest request;
    int32_t bitDepth;
    int32_t reserved[3];
} SmartRenderInput;

typedef struct SmartRenderCallbacks {
    /* The pixels of a check-out made in pre-render; *world may be null. */
    HostError (*checkoutLayerPixels)(HostEffectRef effect, int32_t checkoutId, World** world);
    /* The output world; *world may be null. */
    HostError (*checkoutOutput)(HostEffectRef effect, World** world);
} SmartRenderCallbacks;

typedef struct SmartRenderExtra {
    SmartRenderInput* input;
    const SmartRenderCallbacks* callbacks;
} SmartRenderExtra;

/* ---- Exports ----------------------------------------------------------- */

/* The command entry point. extra is a SmartPreRenderExtra for command 23,
 * a SmartRenderExtra for command 24, and ignored otherwise. output is the
 * output world of the classic render command. Never throws. */
typedef HostError (*MainEntryFunction)(int32_t command, CallInfo* callInfo, CallResult* callResult,
    ParamArray params, World* output, void* extra);

/* The host's registration callback, called once by the registration export. */
typedef HostError (*RegisterEffectCallback)(void* hostPointer, const char* name, const char* matchName,
    const char* category, const char* entryPointName, int32_t kind, int32_t interfaceVersion,
    int32_t interfaceSubVersion, int32_t reserved, const char* supportUrl);

typedef HostError (*PluginDataEntryFunction)(void* hostPointer, RegisterEffectCallback callback);

#if defined(_WIN32)
#define ORNAVEL_EXPORT __declspec(dllexport)
#else
#define ORNAVEL_EXPORT __attribute__((visibility("default")))
#endif

ORNAVEL_EXPORT HostError MainEntry(int32_t command, CallInfo* callInfo, CallResult* callResult,
    ParamArray params, World* output, void* extra);

ORNAVEL_EXPORT HostError PluginDataEntryFunction2(void* hostPointer, RegisterEffectCallback callback);

#ifdef __cplusplus
}

#include <string_view>

namespace ornavel {

/* A four-character code with its first character in the most significant
 * byte, as registration's kind and the property list's vendor codes and keys
 * hold it. The one encoder both sides use. */
constexpr uint32_t FourCharCode(std::string_view code)
{
    uint32_t value = 0;
    for (char c : code.substr(0, 4))
        value = (value << 8) | static_cast<uint8_t>(c);
    return value;
}

} /* namespace ornavel */
#endif

#endif
