#!/usr/bin/env bash
# The native tool's registry files against Wine's regedit and reg, both ways,
# in a fresh prefix of this test's own:
#  1. a .reg the native tool wrote imports with regedit /S, and reg query
#     shows the same values with the same types; regedit /E gives back the
#     same lines;
#  2. a regedit /E export of the whole of HKLM loads in the native tool,
#     show prints what it prints for the same values set natively, and the
#     file it saves after a change differs from Wine's export by that change.
# usage: dumpconfig_wine_interop_test.sh NATIVE_DUMPCONFIG WINE64 WORK_DIRECTORY
set -euo pipefail
tool=$(realpath "$1") wine64=$2 work=$3
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8  # Wine reads its command lines and writes text in the locale's encoding
source "$(dirname "$0")/wine_reg_checks.sh"

rm -rf "$work"
mkdir -p "$work"
cd "$work"
# Wine's server and services must not keep ctest's output pipe open.
if ! (exec </dev/null >prefix.log 2>&1; wineboot -i && wineserver -w && wineserver -p); then
    cat prefix.log >&2
    exit 1
fi
# What a failure leaves is kept for a look; a pass leaves nothing.
finish() {
    local status=$?
    wineserver -k </dev/null >/dev/null 2>&1 || true
    if [ $status -eq 0 ]; then
        cd /
        rm -rf "$work"
    fi
    exit $status
}
trap finish EXIT

crash='HKLM\System\CurrentControlSet\Control\CrashControl'
dumps='HKLM\SOFTWARE\Microsoft\Windows\Windows Error Reporting\LocalDumps'
wine64() { "$wine64" "$@" </dev/null; }
dumpconfig() { "$tool" "$@" </dev/null; }

# A .reg file as "key<TAB>value line" pairs, sorted: hex lists joined onto
# one line, key names compared without regard to case, the order of keys
# and values left out (Wine sorts; the emulation keeps the order of writing).
lines() {
    iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r' | sed -e ':a' -e '/\\$/{N;s/\\\n *//;ba' -e '}' |
        awk '/^\[/ { key = tolower($0); next } /^$/ || /^Windows Registry/ { next }
             { print key "\t" $0 }' | LC_ALL=C sort
}

# ---- 1. native -> Wine
cat >native.reg <<'EOF'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\DumpconfigInterop]
@="the default value"
"Text"="C:\\Path \"quoted\""
"Cyrillic"="Дампы"
"Empty"=""
"Expand"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00
"Strings"=hex(7):61,00,00,00,d1,04,00,00,00,00
"Bytes"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\
  18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29
"Number"=dword:deadbeef
"Quad"=hex(b):01,02,03,04,05,06,07,08
"None"=hex(0):01,02
"Name \"in\" quotes"=dword:00000001

[HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\DumpconfigInterop]
"View"="32-bit"
EOF
dumpconfig --registry native.reg kernel --dump-file '%SystemRoot%\MEMORY.DMP' \
    --minidump-dir 'D:\Дампы' --type 7 --minidumps 50 --auto-reboot --overwrite \
    --no-always-keep --no-log-event --no-send-alert
dumpconfig --registry native.reg apps --folder '%LOCALAPPDATA%\CrashDumps' --count 10 --type 2
[ "$(head -c 2 native.reg | od -An -tx1 | tr -d ' ')" = fffe ] || fail "native.reg is not UTF-16LE"

wine64 regedit /S native.reg
# reg writes text that is not ASCII as "?"; step 1c compares that text.
cat >crash.expected <<'EOF'
AlwaysKeepMemoryDump|REG_DWORD|0x0
AutoReboot|REG_DWORD|0x1
CrashDumpEnabled|REG_DWORD|0x7
DumpFile|REG_EXPAND_SZ|%SystemRoot%\MEMORY.DMP
LogEvent|REG_DWORD|0x0
MinidumpDir|REG_EXPAND_SZ|D:\?????
MinidumpsCount|REG_DWORD|0x32
Overwrite|REG_DWORD|0x1
SendAlert|REG_DWORD|0x0
EOF
query "$crash" >crash.queried
same "1a: reg query of CrashControl" crash.expected crash.queried
cat >dumps.expected <<'EOF'
DumpCount|REG_DWORD|0xa
DumpFolder|REG_EXPAND_SZ|%LOCALAPPDATA%\CrashDumps
DumpType|REG_DWORD|0x2
EOF
query "$dumps" /reg:64 >dumps.queried
same "1a: reg query of LocalDumps, 64-bit view" dumps.expected dumps.queried
query 'HKLM\SOFTWARE\DumpconfigInterop' /reg:32 >view32.queried
echo 'View|REG_SZ|32-bit' >view32.expected
same "1a: the 32-bit view's key" view32.expected view32.queried
cat >interop.expected <<'EOF'
(Default)|REG_SZ|the default value
Bytes|REG_BINARY|000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20212223242526272829
Cyrillic|REG_SZ|?????
Empty|REG_SZ|
Expand|REG_EXPAND_SZ|%TEMP%
Name "in" quotes|REG_DWORD|0x1
None|REG_NONE|0102
Number|REG_DWORD|0xdeadbeef
Strings|REG_MULTI_SZ|a\0?
Text|REG_SZ|C:\Path "quoted"
EOF
# Wine's reg prints "(null)" for every REG_QWORD; regedit /E below checks it.
query 'HKLM\SOFTWARE\DumpconfigInterop' /reg:64 | grep -v '^Quad|' >interop.queried
same "1a: reg query of every type" interop.expected interop.queried

# 1b: Wine's own export has every line the native file has, for its keys.
wine64 regedit /E wine-after-import.reg HKEY_LOCAL_MACHINE
lines native.reg >native.lines
cut -f1 native.lines | sort -u >native.keys
lines wine-after-import.reg | awk -F'\t' 'NR == FNR { keys[$0]; next } $1 in keys' native.keys - \
    >wine.lines
same "1b: regedit /E gives the native file's lines" native.lines wine.lines

# 1c: the tool's export, imported again, gives the same values.
dumpconfig --registry native.reg export >export.reg
wine64 reg delete "$crash" /f >/dev/null
wine64 reg delete "$dumps" /reg:64 /f >/dev/null
wine64 regedit /S export.reg
query "$crash" >crash.queried
same "1c: CrashControl from the export" crash.expected crash.queried
query "$dumps" /reg:64 >dumps.queried
same "1c: LocalDumps from the export" dumps.expected dumps.queried

# ---- 2. Wine -> native
wine64 reg delete "$crash" /f >/dev/null
wine64 reg delete "$dumps" /reg:64 /f >/dev/null
add() { wine64 reg add "$1" /v "$2" /t "$3" /d "$4" /reg:64 /f >/dev/null; }
add "$crash" CrashDumpEnabled REG_DWORD 3
add "$crash" DumpFile REG_EXPAND_SZ '%SystemRoot%\MEMORY.DMP'
add "$crash" MinidumpDir REG_EXPAND_SZ 'D:\Дампы'
add "$crash" MinidumpsCount REG_DWORD 5
add "$crash" AlwaysKeepMemoryDump REG_DWORD 1
add "$crash" AutoReboot REG_DWORD 0
add "$crash" LogEvent REG_DWORD 1
add "$crash" Overwrite REG_DWORD 0
add "$crash" SendAlert REG_DWORD 1
add "$dumps" DumpFolder REG_EXPAND_SZ '%LOCALAPPDATA%\Дампы'
add "$dumps" DumpType REG_DWORD 4
wine64 regedit /E wine.reg HKEY_LOCAL_MACHINE
cp wine.reg loaded.reg
dumpconfig --registry loaded.reg show | LC_ALL=C sort >from-wine.shown
dumpconfig --registry reference.reg kernel --dump-file '%SystemRoot%\MEMORY.DMP' \
    --minidump-dir 'D:\Дампы' --type 3 --minidumps 5 --always-keep --log-event --send-alert \
    --no-auto-reboot --no-overwrite 2>/dev/null
dumpconfig --registry reference.reg apps --folder '%LOCALAPPDATA%\Дампы' --type 4 2>/dev/null
dumpconfig --registry reference.reg show | LC_ALL=C sort >native.shown
same "2a: show of Wine's export" native.shown from-wine.shown
cmp -s wine.reg loaded.reg || fail "2a: show rewrote the file it only read"

# 2b: a change saves Wine's whole export back with that change alone.
dumpconfig --registry loaded.reg apps --folder '%LOCALAPPDATA%\Дампы' --type 2
lines wine.reg >wine-export.lines
lines loaded.reg >saved.lines
# The line numbers of the diff depend on Wine's registry; the lines do not.
diff wine-export.lines saved.lines | sed 's/^[0-9,]*c[0-9,]*$/changed/' >change.diff || true
key='[hkey_local_machine\software\microsoft\windows\windows error reporting\localdumps]'
printf '%s\n' changed "< $key	\"DumpType\"=dword:00000004" --- \
    "> $key	\"DumpType\"=dword:00000002" >change.expected
same "2b: the saved file is Wine's export and the change" change.expected change.diff

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed; the files are in $work" >&2
    exit 1
fi
echo "dumpconfig and Wine's regedit agree both ways"
