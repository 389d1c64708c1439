// A host header that reaches inside the module: the contract check must name
// its second and third includes and let the first and the standard one pass.
// clang-format off
#include "host/HostInterface.h"
#include "plugin/render/FrameSetup.h"
#include "mapping/PixelRoutines.h"
#include <vector>
