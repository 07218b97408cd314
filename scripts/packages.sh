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
BUILD_PACKAGES=(cmake g++ make pkg-config libsdl2-dev libstb-dev libgtest-dev)
# What the tests add: GoogleTest, the display and tools for the system tests,
# and what checks the packages: dpkg-dev (dpkg-shlibdeps), lintian, man-db
# (the manual pages rendered), systemd (systemd-analyze verify).
TEST_PACKAGES=(libgtest-dev googletest libbenchmark-dev clang libclang-rt-dev python3 xvfb xdotool
               imagemagick x11-utils util-linux dpkg-dev lintian man-db systemd)
# The mingw-w64 cross compiler and wine for the Windows build (x86-64 hosts).
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64)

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
ARM64_PACKAGES=(g++-aarch64-linux-gnu qemu-user-static libsdl2-dev:arm64 libstb-dev:arm64 libbenchmark-dev:arm64)
# The 32-bit ARM build (armhf: older boards, 32-bit Raspberry Pi OS), the
# same way.
ARMHF_PACKAGES=(g++-arm-linux-gnueabihf qemu-user-static libsdl2-dev:armhf libstb-dev:armhf libbenchmark-dev:armhf)
