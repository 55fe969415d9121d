// lstrcpynW: the bounded copy of kernel32.
#include "internal.h"

// Copies at most iMaxLength - 1 units, then a NUL: length 4 turns "abcdef" into "abc"; length 0
// writes nothing.
LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
    if (lpString1 == nullptr || lpString2 == nullptr) return nullptr;
    if (iMaxLength <= 0) return lpString1;
    int i = 0;
    for (; i < iMaxLength - 1 && lpString2[i] != 0; ++i) lpString1[i] = lpString2[i];
    lpString1[i] = 0;
    return lpString1;
}
