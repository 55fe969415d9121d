// Message tables, message-table modules and locale names: FormatMessageW and
// its companions. Included by the emulation's windows.h.
#pragma once
