# Sourced by the run and test scripts: makes sure the Debian packages they need are present.
# As root it installs what is missing; otherwise it prints the exact install line and stops.

velmo_require_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq || return 1
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || return 1
    else
        echo "Missing Debian packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
}

# Building the program.
VELMO_BUILD_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6svg6
    libgl-dev libxcb1-dev libx11-dev
)

# Running every test: clang for the sanitizer and fuzzer build, and the pieces of a desktop
# session (X server, tray host, notification daemon, D-Bus session bus).
VELMO_TEST_PACKAGES=(
    clang libclang-rt-14-dev
    xvfb xauth x11-xserver-utils x11-xkb-utils xdotool dbus dbus-x11 icewm dunst libxcb-keysyms1-dev
    iproute2 fonts-dejavu-core
)
