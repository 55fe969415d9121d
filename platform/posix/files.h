// kernel32 and advapi32 functions for files, directories, the console and
// security descriptors. Included by the emulation's windows.h.
#pragma once
