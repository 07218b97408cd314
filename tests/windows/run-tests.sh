#!/bin/bash
# Builds the Windows program and its tests with mingw-w64 and runs them
# under wine: tests/windows/run-tests.sh [ctest options]
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root" || exit 1
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# serialdots-render for this machine too: the saved pictures are checked against it;
# pane_text_render: the status line is.
if ! { cmake --preset linux && cmake --build --preset linux -j2 --target serialdots-render pane_text_render &&
       cmake --preset windows && cmake --build --preset windows -j2; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
. tests/windows/wine-env.sh || exit 1
trap 'wine_env_stop; rm -f "$log"' EXIT
ctest --preset windows "$@"
