// A loadable library that is not an effect: it has neither of the two exports.
#if defined(_WIN32)
#define EMPTY_EXPORT __declspec(dllexport)
#else
#define EMPTY_EXPORT __attribute__((visibility("default")))
#endif

extern "C" EMPTY_EXPORT int NotAnEffect() { return 0; }
