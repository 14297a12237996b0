# Shared by the end-to-end scripts (sourced, bash): a check counter and a
# poller, so that every check waits for a positive state with a timeout, and
# the portable install each script runs the meter from.
PASSED=0 FAILED=0
check() { # description, command...: runs once
    local what=$1
    shift
    if "$@"; then
        PASSED=$((PASSED + 1))
        echo "ok   $what"
    else
        FAILED=$((FAILED + 1))
        echo "FAIL $what"
    fi
}
portable_meter() { # folder, program...: the programs copied into folder/bin
    # beside folder/config (a portable install: settings in config/, history
    # in data/), with HOME, the XDG folders and XDG_RUNTIME_DIR inside folder
    local dir=$1
    shift
    export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config"
    export XDG_DATA_HOME="$dir/home/.local/share" XDG_RUNTIME_DIR="$dir/runtime"
    mkdir -p "$dir/bin" "$dir/config" "$HOME"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    cp "$@" "$dir/bin/"
}
until_ok() { # seconds, command...: polls in 50 ms steps
    local end=$((SECONDS + $1))
    shift
    while :; do
        "$@" >/dev/null 2>&1 && return 0
        [ $SECONDS -ge "$end" ] && return 1
        sleep 0.05
    done
}
tray_icon() { # the meter's tray icon: a child of trayer's panel with the program's class
    local panel
    panel=$(xdotool search --onlyvisible --classname '^panel$' 2>/dev/null | head -1)
    [ -n "$panel" ] || return 1
    xwininfo -tree -id "$panel" | awk '/korvane-zivav/ {print $1; exit}' | grep .
}
veth_into_namespace() { # namespace, host end, namespace end, /30 prefix ("10.213.78"):
    # a veth pair with .1 on the host's end and .2 in the namespace, both up
    ip link add "$2" type veth peer name "$3" && ip link set "$3" netns "$1" &&
        ip addr add "$4.1/30" dev "$2" && ip link set "$2" up &&
        ip netns exec "$1" ip addr add "$4.2/30" dev "$3" &&
        ip netns exec "$1" ip link set "$3" up
}
watched_veth() { # name, /30 prefix, settings record file: as root, a network
    # namespace kz<name><pid> with a veth pair into it (veth_into_namespace)
    # whose host end the settings record watches; sets NS, H, N and IFINDEX.
    # Without root the test is skipped (status 77).
    [ "$(id -u)" = 0 ] && ip netns add "kz$1$$" 2>/dev/null ||
        { echo "skipped: needs root for a network namespace"; exit 77; }
    NS="kz$1$$"
    H="kz${1:0:1}h$$" N="kz${1:0:1}n$$"
    veth_into_namespace "$NS" "$H" "$N" "$2" || { echo "FAIL cannot make the veth pair"; exit 1; }
    IFINDEX=$(cat "/sys/class/net/$H/ifindex")
    record_watching "$3" "$IFINDEX"
}
record_watching() { # settings record file, interface index: the defaults,
    # with that interface watched
    python3 - "$1" "$2" <<'PY'
import struct, sys
path, index = sys.argv[1], int(sys.argv[2])
record = struct.pack("<6B2xIIIiIB3xIBxHH2x", 1, 1, 0, 0, 1, 0, 100, 0x000000, 0x1F1F1F,
                     index, 0x0000FF, 0, 0x00FF00, 0, 200, 150)
open(path, "wb").write(record)
PY
}
