# Sourced by the Wine tests of dumpconfig: counting failures, comparing
# files, and a key's values as Wine's reg lists them. Needs $wine64.

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# Compares two files, naming the check when they differ.
same() {
    if ! diff -u "$2" "$3" >&2; then fail "$1"; fi
}
# A key's values as reg query lists them, "name|type|data", sorted; nothing
# when the key is missing.
query() {
    { "$wine64" reg query "$@" </dev/null 2>/dev/null || true; } | tr -d '\r' | sed -n 's/^    //p' |
        sed 's/    /|/g' | LC_ALL=C sort
}
