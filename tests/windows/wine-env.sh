# Prepares wine for the Windows tests; source it from bash:
#   . tests/windows/wine-env.sh && ctest --preset windows; wine_env_stop
# It makes a fresh WINEPREFIX with the X11 driver unmanaged (Managed=N, so
# that the window frame exists at once and closing takes effect at once),
# starts a private Xvfb, and keeps one wineserver with its services running
# so that each test does not wait seconds for wine to start. The services
# get /dev/null as output: a child holding a test's output pipe open would
# keep ctest waiting.

wine_env_stop() {
    if [ -n "${SERIALDOTS_WINE_PREFIX:-}" ]; then
        WINEPREFIX="$SERIALDOTS_WINE_PREFIX" wineserver -k >/dev/null 2>&1
        WINEPREFIX="$SERIALDOTS_WINE_PREFIX" wineserver -w >/dev/null 2>&1
        rm -rf "$SERIALDOTS_WINE_PREFIX"
    fi
    if [ -n "${SERIALDOTS_XVFB_PID:-}" ]; then
        kill "$SERIALDOTS_XVFB_PID" 2>/dev/null
        wait "$SERIALDOTS_XVFB_PID" 2>/dev/null
    fi
    unset SERIALDOTS_WINE_PREFIX SERIALDOTS_XVFB_PID SERIALDOTS_WINE_ENV
}

wine_env_start() {
    local missing=""
    for tool in wine wineserver wineboot Xvfb xdotool import; do
        command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
    done
    if [ -n "$missing" ]; then
        echo "wine-env: missing$missing (Debian: wine wine64 xvfb xdotool imagemagick)" >&2
        return 1
    fi
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
    SERIALDOTS_WINE_PREFIX=$(mktemp -d /tmp/serialdots-wine.XXXXXX) || return 1
    export WINEPREFIX="$SERIALDOTS_WINE_PREFIX" SERIALDOTS_WINE_PREFIX

    # A private display; Xvfb picks a free number and tells it on a descriptor.
    local displayfile
    displayfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
    SERIALDOTS_XVFB_PID=$!
    export SERIALDOTS_XVFB_PID
    local waited=0
    while [ ! -s "$displayfile" ] && [ $waited -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
    if [ ! -s "$displayfile" ]; then
        echo "wine-env: Xvfb did not start" >&2
        rm -f "$displayfile"
        wine_env_stop
        return 1
    fi
    export DISPLAY=":$(head -n1 "$displayfile")"
    rm -f "$displayfile"

    wineboot -i >/dev/null 2>&1 </dev/null
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 </dev/null
    # The X11 driver reads its settings when it starts: restart wine.
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    wineserver -p >/dev/null 2>&1 </dev/null
    wineboot >/dev/null 2>&1 </dev/null
    export SERIALDOTS_WINE_ENV=1
}

wine_env_start
