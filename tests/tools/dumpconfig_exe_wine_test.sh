#!/usr/bin/env bash
# dumpconfig.exe under Wine writes the values that Wine's reg then reads:
# CrashControl, and LocalDumps in the 64-bit view and not in the 32-bit one;
# its export imports with Wine's regedit and gives the same values again.
# Runs in the prefix of the test run ($WINEPREFIX), whose registry it shares.
# usage: dumpconfig_exe_wine_test.sh DUMPCONFIG_EXE WINE64
set -euo pipefail
tool=$1 wine64=$2
: "${WINEPREFIX:?}"
export LC_ALL=C.UTF-8  # Wine reads its command lines in the locale's encoding
source "$(dirname "$0")/wine_reg_checks.sh"

crash='HKLM\System\CurrentControlSet\Control\CrashControl'
dumps='HKLM\SOFTWARE\Microsoft\Windows\Windows Error Reporting\LocalDumps'
clear_keys() {
    "$wine64" reg delete "$crash" /f </dev/null >/dev/null 2>&1 || true
    "$wine64" reg delete "$dumps" /reg:64 /f </dev/null >/dev/null 2>&1 || true
}
work=$(mktemp -d)
trap 'clear_keys; rm -rf "$work"' EXIT
clear_keys
cd "$work"

run() {
    local status=0
    wine "$tool" "$@" </dev/null || status=$?
    [ $status -eq 0 ] || fail "dumpconfig.exe $* exited with $status"
}

run kernel --dump-file '%SystemRoot%\MEMORY.DMP' --minidump-dir 'D:\Minidump' --type 3 \
    --minidumps 25 --log-event --overwrite --no-always-keep --no-auto-reboot --no-send-alert
run apps --folder '%LOCALAPPDATA%\CrashDumps' --count 4 --type 1

cat >crash.expected <<'EOF'
AlwaysKeepMemoryDump|REG_DWORD|0x0
AutoReboot|REG_DWORD|0x0
CrashDumpEnabled|REG_DWORD|0x3
DumpFile|REG_EXPAND_SZ|%SystemRoot%\MEMORY.DMP
LogEvent|REG_DWORD|0x1
MinidumpDir|REG_EXPAND_SZ|D:\Minidump
MinidumpsCount|REG_DWORD|0x19
Overwrite|REG_DWORD|0x1
SendAlert|REG_DWORD|0x0
EOF
cat >dumps.expected <<'EOF'
DumpCount|REG_DWORD|0x4
DumpFolder|REG_EXPAND_SZ|%LOCALAPPDATA%\CrashDumps
DumpType|REG_DWORD|0x1
EOF
check() {
    query "$crash" >crash.queried
    same "$1: CrashControl" crash.expected crash.queried
    query "$dumps" /reg:64 >dumps.queried
    same "$1: LocalDumps in the 64-bit view" dumps.expected dumps.queried
    query "$dumps" /reg:32 >dumps32.queried
    [ ! -s dumps32.queried ] || fail "$1: LocalDumps has values in the 32-bit view"
}
check "written"

# One option changes one value; reg query sees every other value as it was.
run kernel --type 2
sed -i 's/^CrashDumpEnabled|REG_DWORD|0x3$/CrashDumpEnabled|REG_DWORD|0x2/' crash.expected
run apps --count 7
sed -i 's/^DumpCount|REG_DWORD|0x4$/DumpCount|REG_DWORD|0x7/' dumps.expected
check "one value changed"
run kernel --no-log-event --minidumps 0
sed -i -e 's/^LogEvent|REG_DWORD|0x1$/LogEvent|REG_DWORD|0x0/' -e '/^MinidumpsCount|/d' crash.expected
check "a flag off and the count removed"

# The export, redirected, is a .reg in regedit's encoding that regedit imports.
wine "$tool" export </dev/null >export.reg || fail "dumpconfig.exe export"
[ "$(head -c 2 export.reg | od -An -tx1 | tr -d ' ')" = fffe ] || fail "export is not UTF-16LE"
clear_keys
"$wine64" regedit /S export.reg </dev/null
check "imported from the export"

# apps --off refuses while LocalDumps has a per-application subkey, then
# deletes the key of the 64-bit view with --all.
"$wine64" reg add "$dumps\app.exe" /v DumpType /t REG_DWORD /d 2 /reg:64 /f </dev/null >/dev/null
status=0
wine "$tool" apps --off </dev/null >off.out 2>off.err || status=$?
[ $status -eq 1 ] || fail "apps --off with a subkey exited with $status"
grep -q 'LocalDumps\\app.exe; nothing is deleted' off.err || fail "apps --off did not name the subkey"
check "apps --off refused"
run apps --off --all >/dev/null
"$wine64" reg query "$dumps" /reg:64 </dev/null >/dev/null 2>&1 && fail "LocalDumps is still there"
"$wine64" reg query 'HKLM\SOFTWARE\Microsoft\Windows\Windows Error Reporting' /reg:64 \
    </dev/null >/dev/null 2>&1 || fail "the parent of LocalDumps went too"

# An export replicates what is absent too: the count as "MinidumpsCount"=-,
# local dumps off as [-...\LocalDumps]. The same file through Wine's regedit
# and through dumpconfig.exe import gives the same registry.
wine "$tool" export </dev/null >absent.reg || fail "dumpconfig.exe export of absent values"
grep -q '"MinidumpsCount"=-' <(iconv -f UTF-16 -t UTF-8 absent.reg) ||
    fail "the export lacks the deletion of MinidumpsCount"
grep -q '^\[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps\]' \
    <(iconv -f UTF-16 -t UTF-8 absent.reg | tr -d '\r') || fail "the export lacks the deletion of LocalDumps"
target() {  # a machine with its own count and local dumps on
    run kernel --minidumps 50
    run apps --count 9 --type 2 2>/dev/null
}
target
"$wine64" regedit /S absent.reg </dev/null
query "$crash" >crash.regedit
query "$dumps" /reg:64 >dumps.regedit
target
run import absent.reg >/dev/null
query "$crash" >crash.dumpconfig
query "$dumps" /reg:64 >dumps.dumpconfig
same "regedit and import: CrashControl" crash.regedit crash.dumpconfig
same "regedit and import: LocalDumps" dumps.regedit dumps.dumpconfig
same "import: CrashControl as exported" crash.expected crash.dumpconfig
[ ! -s dumps.dumpconfig ] || fail "import left LocalDumps with values"
"$wine64" reg query "$dumps" /reg:64 </dev/null >/dev/null 2>&1 && fail "import left LocalDumps"

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "dumpconfig.exe writes what Wine's reg reads"
