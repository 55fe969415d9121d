# quietly CMD...: runs CMD with its output kept aside; when CMD fails, prints
# that output to standard error and returns CMD's status. For the configure
# and build steps of scripts whose own output is the point.
quietly() {
    local log status=0
    log=$(mktemp)
    "$@" >"$log" 2>&1 || status=$?
    if [ $status -ne 0 ]; then
        echo "$(basename "$0"): failed ($status): $*" >&2
        cat "$log" >&2
    fi
    rm -f "$log"
    return $status
}
