#!/usr/bin/env bash
# dumpconfig.exe trace under Wine: trace on writes the key that Wine's reg
# lists alike in both views (one SYSTEM hive); a failing call of the DLL then
# writes the library's error line to the log file the command named, and
# trace log prints it; trace off silences it. Runs in the prefix of the test
# run ($WINEPREFIX), whose registry it shares.
# usage: dumpconfig_trace_wine_test.sh DUMPCONFIG_EXE WINE64
set -euo pipefail
tool=$1 wine64=$2
: "${WINEPREFIX:?}"
export LC_ALL=C.UTF-8
source "$(dirname "$0")/wine_reg_checks.sh"

trace='HKLM\SYSTEM\CurrentControlSet\Services\duza0\Trace'
crash='HKLM\System\CurrentControlSet\Control\CrashControl'
clear_keys() {
    "$wine64" reg delete "$trace" /f </dev/null >/dev/null 2>&1 || true
    "$wine64" reg delete "$crash" /f </dev/null >/dev/null 2>&1 || true
}
work=$(mktemp -d)
logs="$WINEPREFIX/drive_c/dumpconfig-trace-logs"
trap 'clear_keys; rm -rf "$work" "$logs"' EXIT
clear_keys
rm -rf "$logs"
cd "$work"

run() {
    local status=0
    wine "$tool" "$@" </dev/null >run.out 2>run.err || status=$?
    [ $status -eq 0 ] || fail "dumpconfig.exe $* exited with $status: $(cat run.err)"
}

run trace on --file --dir 'C:\dumpconfig-trace-logs' --header date,time,module
cat >trace.expected <<'EOF2'
EnableMask|REG_DWORD|0x8
ParamsMask|REG_DWORD|0xb001
TracePath|REG_SZ|C:\dumpconfig-trace-logs
EOF2
for view in /reg:32 /reg:64; do
    query "$trace" "$view" >trace.queried
    same "trace on, reg query $view" trace.expected trace.queried
done
grep -q 'on: LevelError to ParamFileSink; log file C:\\dumpconfig-trace-logs\\DaRureDuzezaRur.log' \
    run.out || fail "trace on does not say where the lines go: $(cat run.out)"

# A call of the DLL that fails: the library refuses an empty dump file path.
status=0
wine "$tool" kernel --dump-file= </dev/null >/dev/null 2>&1 || status=$?
[ $status -eq 1 ] || fail "kernel --dump-file= exited with $status, not 1"
[ -f "$logs/DaRureDuzezaRur.log" ] || fail "the DLL wrote no log file in $logs"

run trace log -n 1
line=$(tr -d '\r' <run.out)
case "$line" in
    [0-3][0-9].[01][0-9].20[0-9][0-9]\ [0-2][0-9]:[0-5][0-9]:[0-5][0-9]"[DaRureDuzezaRur] E> [DeDaduz::Memory::Config::Set] "*) ;;
    *) fail "trace log does not print the library's error line: '$line'" ;;
esac

# off: EnableMask 0 in the key, the other values kept; the DLL writes no more lines.
run trace off
sed -i 's/^EnableMask|REG_DWORD|0x8$/EnableMask|REG_DWORD|0x0/' trace.expected
for view in /reg:32 /reg:64; do
    query "$trace" "$view" >trace.queried
    same "trace off, reg query $view" trace.expected trace.queried
done
# The file sink stays on without ParamKeepLogFile: the module still empties its
# own file when it starts, and off says so.
grep -q 'still empties C:\\dumpconfig-trace-logs\\DaRureDuzezaRur.log' run.out ||
    fail "trace off does not say that the file is still emptied: $(cat run.out)"
wine "$tool" kernel --dump-file= </dev/null >/dev/null 2>&1 || true
! grep -q 'E> ' "$logs/DaRureDuzezaRur.log" || fail "a line was written after trace off"
run trace show
grep -q '^DaRureDuzezaRur (no subkey): off: EnableMask is 0 (from the key)' <(tr -d '\r' <run.out) ||
    fail "trace show does not say the trace is off: $(cat run.out)"

[ $failures -eq 0 ] || exit 1
echo "dumpconfig.exe trace under Wine: all checks passed"
