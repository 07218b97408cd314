#!/bin/bash
# Builds the Windows program and its tests with mingw-w64 and runs them
# under wine: ./tests/windows/run-tests.sh (from anywhere).
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root" || exit 1
cmake --preset windows >/dev/null || exit 1
cmake --build build/windows -j2 || exit 1
. tests/windows/wine-env.sh || exit 1
trap wine_env_stop EXIT
ctest --preset windows "$@"
