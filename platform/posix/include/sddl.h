// As the SDK's sddl.h: the SID string conversions, which the emulation
// declares in files.h with the other security functions.
#pragma once

#include <windows.h>
