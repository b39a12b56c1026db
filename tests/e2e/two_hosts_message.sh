#!/usr/bin/env bash
# Two copies of Velmo as two hosts, each in a network namespace of its own (198.18.0.1
# "hosta" and 198.18.0.2 "hostb", names resolvable in both), on the test's X display. A user
# on A opens a conversation with hostb from the address box and sends a line; it must show in
# B's conversation window and land in both history files; B answers, and the answer must
# reach A. Needs root (namespaces); skipped (77) without it or without a display.
set -euo pipefail

velmo=$1
shots=${VELMO_E2E_SHOTS:-}
[ "$(id -u)" -eq 0 ] || { echo "SKIP: network namespaces need root"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "SKIP: needs the test desktop session"; exit 77; }
command -v xdotool >/dev/null || { echo "SKIP: xdotool missing"; exit 77; }

id=$$
nsA=velmo-a-$id
nsB=velmo-b-$id
work=$(mktemp -d)
pids=()

cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    ip netns del "$nsA" 2>/dev/null || true
    ip netns del "$nsB" 2>/dev/null || true
    rm -rf "/etc/netns/$nsA" "/etc/netns/$nsB" "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    [ -n "$shots" ] && import -window root "$shots/failure.png" 2>/dev/null
    exit 1
}

# Waits up to 15 s for a command to succeed.
wait_for() {
    for _ in $(seq 150); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# The network: one cable between the two hosts.
ip netns add "$nsA"
ip netns add "$nsB"
ip link add "va$id" type veth peer name "vb$id"
ip link set "va$id" netns "$nsA"
ip link set "vb$id" netns "$nsB"
ip -n "$nsA" addr add 198.18.0.1/24 dev "va$id"
ip -n "$nsB" addr add 198.18.0.2/24 dev "vb$id"
for ns in "$nsA" "$nsB"; do
    ip -n "$ns" link set lo up
    mkdir -p "/etc/netns/$ns"
    printf '127.0.0.1 localhost\n198.18.0.1 hosta\n198.18.0.2 hostb\n' >"/etc/netns/$ns/hosts"
done
ip -n "$nsA" link set "va$id" up
ip -n "$nsB" link set "vb$id" up

# Each user's home; both show a conversation window as soon as a message arrives.
for host in a b; do
    home=$work/$host
    mkdir -p "$home/.config" "$home/run" "$home/.local/share/Velmo Dispatch/Conf"
    chmod 700 "$home/run"
    printf '\xef\xbb\xbf[fmConfig]\r\nCheckBox_Popup_Checked=TRUE\r\n' \
        >"$home/.local/share/Velmo Dispatch/Conf/Velmo.ini"
done

start_host() { # namespace, host name, home
    ip netns exec "$1" unshare --uts sh -c "hostname $2 && exec env HOME='$3' \
        XDG_CONFIG_HOME='$3/.config' XDG_DATA_HOME='$3/.local/share' XDG_RUNTIME_DIR='$3/run' \
        '$velmo'" >"$3/velmo.out" 2>&1 &
    pids+=($!)
}
start_host "$nsA" hosta "$work/a"
pidA=${pids[0]}
start_host "$nsB" hostb "$work/b"
pidB=${pids[1]}

listening() { ip netns exec "$1" ss -ltnH 'sport = :2012' | grep -q .; }
wait_for listening "$nsA" || fail "A does not listen on 2012"
wait_for listening "$nsB" || fail "B does not listen on 2012"

# The visible top-level window of a process with exactly this title, not the tray icon.
window_of() { # pid, title
    local id
    for id in $(xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null); do
        local width
        width=$(xdotool getwindowgeometry "$id" | awk '/Geometry/ { split($2, s, "x"); print s[1] }')
        [ "$width" -ge 200 ] && { echo "$id"; return 0; }
    done
    return 1
}

wait_for window_of "$pidA" "Velmo Dispatch" || fail "A's main window is not up"
mainA=$(window_of "$pidA" "Velmo Dispatch")

# A: type the partner's name into the address box and press Enter.
eval "$(xdotool getwindowgeometry --shell "$mainA")"
xdotool windowactivate --sync "$mainA"
xdotool mousemove $((X + 60)) $((Y + HEIGHT - 14)) click 1
xdotool type --delay 20 hostb
xdotool key Return
wait_for window_of "$pidA" hostb || fail "A's conversation window for hostb did not open"
chatA=$(window_of "$pidA" hostb)

# A: write and send.
xdotool windowactivate --sync "$chatA"
xdotool type --delay 20 "Privet from A"
xdotool key Return

historyA="$work/a/.local/share/Velmo Dispatch/Logs/hostb.log"
historyB="$work/b/.local/share/Velmo Dispatch/Logs/hosta.log"
sent_recorded() { grep -q "^root \[.*\]: Privet from A" "$historyA"; }
received_recorded() { grep -q "^hosta \[.*\]: Privet from A" "$historyB"; }
wait_for sent_recorded || fail "A's history has no record of the sent line"
wait_for window_of "$pidB" hosta || fail "B shows no conversation window for hosta"
wait_for received_recorded || fail "B's history has no record of the received line"
chatB=$(window_of "$pidB" hosta)
[ -n "$shots" ] && import -window root "$shots/after-send.png"

# B: answer in the window that opened.
xdotool windowactivate --sync "$chatB"
xdotool type --delay 20 "Otvet from B"
xdotool key Return
reply_recorded() { grep -q "^hostb \[.*\]: Otvet from B" "$historyA"; }
wait_for reply_recorded || fail "the answer did not reach A"
grep -q "^root \[.*\]: Otvet from B" "$historyB" || fail "B's history has no record of its answer"
[ -n "$shots" ] && import -window root "$shots/after-reply.png"

# Both history files start with their header.
for file in "$historyA" "$historyB"; do
    head -c 3 "$file" | cmp -s - <(printf '\xef\xbb\xbf') || fail "$file has no byte order mark"
done
echo "PASS: a line went from A to B and an answer came back"
