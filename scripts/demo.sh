#!/usr/bin/env bash
# The demo, with no hardware: the test card goes through a pseudo-terminal
# into serialdots. Without a display, the test card is rendered to demo.png
# in the current folder instead.
#   scripts/demo.sh BUILD_DIR      (./run and ./run demo call it)
set -uo pipefail
bin=${1:?usage: scripts/demo.sh BUILD_DIR}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display (DISPLAY and WAYLAND_DISPLAY are empty): rendering the test card to demo.png instead." >&2
    "$bin/serialdots-send" --card --out - | "$bin/serialdots-render" - -o demo.png || exit 1
    echo "Wrote $PWD/demo.png" >&2
    exit 0
fi

# The sender prints the terminal's path first, then waits for serialdots to
# open it and sends the card every 2 seconds.
coproc SENDER { exec "$bin/serialdots-send" --card --pty --every 2; }
sender=$SENDER_PID
stop_sender() {
    kill "$sender" 2>/dev/null
    wait "$sender" 2>/dev/null
}
trap stop_sender EXIT
trap 'exit 130' INT TERM
if ! read -r -t 10 port <&"${SENDER[0]}"; then
    echo "demo: the test-card sender did not start" >&2
    exit 1
fi
echo "demo: sending the test card to $port every 2 seconds; close the window (or press Ctrl+C) to end." >&2
"$bin/serialdots" "PORT=$port"
