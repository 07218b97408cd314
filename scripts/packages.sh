# Installs the Debian packages given that are missing; apt-get update runs at
# most once, and only when something is missing, so a second run is quick.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq >/dev/null || return 1
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || return 1
}

# What building and running the Linux program needs (the linux preset
# configures the unit tests too, so GoogleTest is needed from the start).
# The printer page takes its glyphs from Terminus and Unifont at build time
# (python3 converts them) and its barcodes from zint; the label printer's
# scalable font is DejaVu Sans Condensed Bold (fonts-dejavu-extra); PIXEL=JPEG decodes with libjpeg-turbo.
BUILD_PACKAGES=(cmake g++ make pkg-config libsdl2-dev libstb-dev libgtest-dev python3 xfonts-terminus unifont
                fonts-dejavu-extra
                libzint-dev libjpeg62-turbo-dev)
# What the tests add: GoogleTest, the display and tools for the system tests
# (libx11-dev: the window test reads the picture back from the X server;
# sigrok-cli: the capture tests hold the bus decoders to its own),
# and what checks the packages: dpkg-dev (dpkg-shlibdeps), lintian, man-db
# (the manual pages rendered), systemd (systemd-analyze verify); the label
# printer's real clients: dmtx-utils (dmtxread), nodejs and npm (jszpl,
# zpl-image), lprint; ffmpeg makes and decodes the camera and picture-file
# frames the tools are held against, jpegtran (libjpeg-turbo-progs) the
# progressive JPEGs.
TEST_PACKAGES=(libgtest-dev googletest libbenchmark-dev clang libclang-rt-dev python3 xvfb xdotool libx11-dev
               imagemagick x11-utils util-linux dpkg-dev zbar-tools lintian man-db systemd sigrok-cli
               python3-luma.oled python3-luma.lcd python3-pil ffmpeg libjpeg-turbo-progs
               dmtx-utils lprint)
# A machine may have its own Node.js with npm (another archive's nodejs
# package, which conflicts with Debian's npm): then that one serves.
command -v npm >/dev/null 2>&1 || TEST_PACKAGES+=(nodejs npm)
# The mingw-w64 cross compiler and wine for the Windows build (x86-64 hosts);
# the build makes zint from Debian's source package (apt-get source,
# dpkg-source), which needs deb-src entries (ensure_deb_src); so does the
# arm64 build.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev)

# apt-get source needs deb-src entries for Debian's archive: when there are
# none, adds them beside the machine's deb entries for Debian (one-line and
# deb822 files alike) and updates the lists once.
ensure_deb_src() {
    grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ && return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    local stanzas lines
    stanzas=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
              awk 'BEGIN { RS = ""; ORS = "\n\n" } /Types: deb(\n|$)/ && /URIs:[^\n]*debian/ { sub(/Types: deb/, "Types: deb-src"); print }')
    lines=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | grep -E '^deb .*debian' | sed 's/^deb /deb-src /')
    if [ -z "$stanzas$lines" ]; then
        echo "no Debian archive found in /etc/apt to add deb-src entries for" >&2
        return 1
    fi
    echo "Adding deb-src entries for Debian's archive (zint's source package for the Windows build)" >&2
    [ -z "$stanzas" ] || printf '%s\n' "$stanzas" | $sudo tee /etc/apt/sources.list.d/serialdots-deb-src.sources >/dev/null
    [ -z "$lines" ] || printf '%s\n' "$lines" | $sudo tee /etc/apt/sources.list.d/serialdots-deb-src.list >/dev/null
    $sudo apt-get update -qq >/dev/null
}

# Adds a foreign architecture to dpkg (multiarch) if it is missing; the next
# ensure_packages then runs apt-get update, because its packages are missing.
ensure_architecture() {
    local arch=$1
    [ "$(dpkg --print-architecture)" = "$arch" ] && return 0
    dpkg --print-foreign-architectures | grep -qx "$arch" && return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo dpkg --add-architecture "$arch"
}

# The 64-bit ARM build, cross-compiled on x86-64 and tested under qemu-user:
# Debian's aarch64 cross compiler and the arm64 libraries (multiarch).
# zint is built from Debian's source package there (libzint-dev is not
# multiarch), as for Windows: dpkg-dev and deb-src entries; libjpeg-turbo
# is multiarch.
ARM64_PACKAGES=(g++-aarch64-linux-gnu qemu-user-static libsdl2-dev:arm64 libstb-dev:arm64 libbenchmark-dev:arm64
                libjpeg62-turbo-dev:arm64 dpkg-dev)
# The 32-bit ARM build (armhf: older boards, 32-bit Raspberry Pi OS), the
# same way, zint too.
ARMHF_PACKAGES=(g++-arm-linux-gnueabihf qemu-user-static libsdl2-dev:armhf libstb-dev:armhf libbenchmark-dev:armhf
                libjpeg62-turbo-dev:armhf dpkg-dev)
