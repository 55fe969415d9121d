// emu::Reset: the whole emulated system back to its start, area by area.
#include "core/internal.h"
#include "testing.h"

namespace emu {

void Reset() {
    internal::ResetFaults();
    internal::ResetRegistry();
    internal::ResetDebugOutput();
    internal::ResetLoader();
    internal::ResetEnvironment();
    internal::ResetClock();
    internal::ResetIdentifiers();
    internal::ResetMessages();
    internal::ResetFiles();
    internal::ResetConsole();
}

}  // namespace emu
