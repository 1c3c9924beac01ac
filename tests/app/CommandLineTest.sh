#!/bin/sh
# The real program asked for its help and version with no display at all:
# it answers on standard output, says nothing on standard error, ends with 0
# and leaves the directory it ran in as it was. An answer it cannot write
# (a full disk) ends it with a failure.
# Usage: CommandLineTest.sh <program> <version>
set -u
program=$1 version=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL $case: $*"
    failures=$((failures + 1))
}

# Runs the program in an empty directory without any display or session.
run() {
    (cd "$work/run" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        -u XDG_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS HOME="$work/home" "$program" "$@")
}

# check <case> <expected stdout pattern (grep -E, whole first line)> <args...>
check() {
    case=$1 pattern=$2
    shift 2
    rm -rf "$work/run" "$work/home" && mkdir "$work/run" "$work/home"
    run "$@" >"$work/out" 2>"$work/err"
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code"
    [ -s "$work/err" ] && fail "standard error: $(cat "$work/err")"
    head -n 1 "$work/out" | grep -Eqx "$pattern" || fail "first line: $(head -n 1 "$work/out")"
    left=$(find "$work/run" "$work/home" -mindepth 1)
    [ -z "$left" ] || fail "files left: $left"
}

escaped_version=$(printf '%s' "$version" | sed 's/\./\\./g')
check version "vestrel $escaped_version" --version
check short_version "vestrel $escaped_version" -v
check help 'Usage: vestrel \[--start\]' --help
check short_help 'Usage: vestrel \[--start\]' -h
check help_after_start 'Usage: vestrel \[--start\]' --start --help
check version_after_qt_option "vestrel $escaped_version" -platform xcb --version

case=help_names_start
run --help >"$work/out" 2>&1
grep -q -- '--start ' "$work/out" || fail "no --start in: $(cat "$work/out")"

case=full_disk
if [ -w /dev/full ]; then
    run --version >/dev/full 2>/dev/null && fail "exit code 0 on a full disk"
fi

[ "$failures" -eq 0 ] && echo "all command line cases passed"
[ "$failures" -eq 0 ]
