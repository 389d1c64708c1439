// Debian's frei0r header declares the plug-in functions without C linkage of
// their own; every file of the filter includes it through here.
#pragma once

extern "C" {
#include <frei0r.h>
}
