// Wide text of the library: UTF-16 on every build.
#pragma once

#include <string>

#include "platform/win32.h"

namespace HvBase {
using WString = std::basic_string<WCHAR>;
}
