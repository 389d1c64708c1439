// The module is the core library linked whole; its two exports are defined
// there (entry/) with C linkage and default visibility, and the export list
// keeps every other symbol inside.
#include "host/HostInterface.h"
