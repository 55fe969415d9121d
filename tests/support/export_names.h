// The names under which the DLL exports its two operations, for the Windows
// programs that find them with GetProcAddress as a caller would.
#pragma once

namespace test {

// What an MSVC-built caller links against; on x64 the reference parameter is
// marked as a 64-bit pointer (E).
#if defined(_WIN64)
inline constexpr char kMemorySetMsvcName[] = "?Set@Config@Memory@DeDaduz@@SAKAEBU123@@Z";
inline constexpr char kAppsSetMsvcName[] = "?Set@Config@UserApps@DeDaduz@@SAKAEBU123@@Z";
#else
inline constexpr char kMemorySetMsvcName[] = "?Set@Config@Memory@DeDaduz@@SAKABU123@@Z";
inline constexpr char kAppsSetMsvcName[] = "?Set@Config@UserApps@DeDaduz@@SAKABU123@@Z";
#endif

// What GCC names them, the same on both targets.
inline constexpr char kMemorySetGccName[] = "_ZN7DeDaduz6Memory6Config3SetERKS1_";
inline constexpr char kAppsSetGccName[] = "_ZN7DeDaduz8UserApps6Config3SetERKS1_";

}  // namespace test
