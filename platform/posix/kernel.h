// kernel32 functions for the environment, time, process and thread
// identifiers, the process heap and code-page conversion. Included by the
// emulation's windows.h.
#pragma once
