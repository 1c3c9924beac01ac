#!/bin/sh
# The installed launcher's data directory: created owner-only, an existing
# one tightened, a symbolic link's target left as the user set it. The
# launcher runs as installed, beside a stand-in for the program that notes
# where it was started and with which arguments.
# Usage: LauncherTest.sh <path of dist/vestrel-launch>
set -u
launcher=$1
umask 022
work=$(mktemp -d) || exit 1
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
mkdir "$work/bin"
cp "$launcher" "$work/bin/vestrel-launch"
cat >"$work/bin/vestrel" <<'STUB'
#!/bin/sh
printf '%s %s\n' "$(pwd -P)" "$*" >"$STARTED"
STUB
chmod 755 "$work/bin/vestrel-launch" "$work/bin/vestrel"
failures=0

fail() {
    echo "FAIL $case: $*"
    failures=$((failures + 1))
}

mode_of() {
    stat -c %a "$1"
}

# Runs the launcher with a fresh data home prepared by "$prepare", then checks
# the mode of $checked and that the program started in the data directory.
check() {
    case=$1 prepare=$2 checked=$3 expected=$4
    data="$work/$case/data"
    mkdir -p "$work/$case" && chmod 755 "$work/$case"
    eval "$prepare"
    STARTED="$work/$case/started" XDG_DATA_HOME="$data" HOME="$work/$case/home" \
        "$work/bin/vestrel-launch" --first "second arg"
    checked=$(eval echo "$checked")
    [ "$(mode_of "$checked")" = "$expected" ] ||
        fail "mode of $checked is $(mode_of "$checked"), not $expected"
    [ -f "$work/$case/started" ] || { fail "the program did not start"; return; }
    [ "$(cat "$work/$case/started")" = "$(cd "$data/vestrel" && pwd -P) --first second arg" ] ||
        fail "started as: $(cat "$work/$case/started")"
}

check new_directory_is_owner_only ':' '$data/vestrel' 700
check data_home_keeps_its_mode 'mkdir -p "$data" && chmod 755 "$data"' '$data' 755
check directory_of_an_earlier_launcher_is_tightened \
    'mkdir -p "$data/vestrel" && chmod 755 "$data/vestrel"' '$data/vestrel' 700
check world_writable_directory_is_tightened \
    'mkdir -p "$data/vestrel" && chmod 777 "$data/vestrel"' '$data/vestrel' 700
check linked_directory_keeps_its_mode \
    'mkdir -p "$data" "$work/$case/elsewhere" && chmod 750 "$work/$case/elsewhere" &&
     ln -s "$work/$case/elsewhere" "$data/vestrel"' '$work/$case/elsewhere' 750

# Without XDG_DATA_HOME the directory is under the home directory.
case=home_fallback
mkdir -p "$work/$case/home"
STARTED="$work/$case/started" HOME="$work/$case/home" env -u XDG_DATA_HOME \
    "$work/bin/vestrel-launch"
[ "$(mode_of "$work/$case/home/.local/share/vestrel")" = 700 ] ||
    fail "mode is $(mode_of "$work/$case/home/.local/share/vestrel")"

[ "$failures" -eq 0 ] && echo "all launcher cases passed"
[ "$failures" -eq 0 ]
