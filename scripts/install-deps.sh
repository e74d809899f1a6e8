#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Quillo needs.
# Packages already installed are skipped. Works as root or through sudo.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ ccache pkg-config make clang-format clang-tidy
    # the linker (CMake falls back to lld, then GNU ld, where it is missing)
    mold
    # application framework
    qt6-base-dev qt6-base-dev-tools libgl-dev
    # the kernel's mount table
    libmount-dev
    # full Unicode case folding in searches
    libicu-dev
    # ZIP export; reading ZIP and gzip archives
    libzip-dev zlib1g-dev
    # the chip-tune and unpack helpers: tracker modules, SID tunes, LHA archives, DMS images
    libopenmpt-dev libxmp-dev libsidplayfp-dev liblhasa-dev libancient-dev
    # the archive tests cross-check LHA archives and DMS images with them
    lhasa xdms
    # completion sounds: decoding, audio output and the freedesktop sound theme
    libsndfile1-dev librtaudio-dev sound-theme-freedesktop
    # the sound library's messages into the log (ALSA's error handler)
    libasound2-dev
    # sound devices coming and going (udev)
    libudev-dev
    # MIDI controllers on the ALSA sequencer
    librtmidi-dev
    # sample analysis: FFT of the onset detector
    libfftw3-dev
    # sample rendering: rate conversion to the card's 44.1 kHz
    libsamplerate0-dev
    # plug-in inserts of sample edits (LV2 host)
    liblilv-dev lv2-dev
    # plug-in interfaces embedded over X11 (no-recommends keeps the GTK and Qt 5 wrappers out)
    libsuil-dev
    # the display stream fuzzer (libFuzzer)
    clang libclang-rt-14-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    # loudness reference of the meter tests and benchmarks (not linked into the app)
    libebur128-dev
    # a real LV2 plug-in for the insert tests, and lv2apply to check the host against
    mda-lv2 lilv-utils
    # real audio output in tests: a PulseAudio server with a null sink, recorded with parec; a
    # JACK server (jackd2 alone would remove librtaudio-dev: its development package keeps both)
    pulseaudio pulseaudio-utils jackd2 libjack-jackd2-dev
    # interface fonts
    fonts-jetbrains-mono fonts-inter
    # keyboard layout labels (libxkbcommon, on X11 over XKB); the X11 keyboard tests switch
    # layouts with setxkbmap and press keys with xdotool
    libxkbcommon-dev libxkbcommon-x11-dev libxcb-xkb-dev x11-xkb-utils xdotool
    # the test plug-in's own X11 interface
    libx11-dev
    # programs the app runs
    rsync util-linux
    # the ZIP export tests cross-check archives with it
    unzip
    # the eject and notification tests run a private message bus
    dbus-daemon
    # the mounted-card integration test and screenshots
    exfatprogs exfat-fuse fuse3 xvfb xauth
    # the firmware transport tests make their server's TLS certificate with it
    openssl
    # the failing-drive tests format a small ext4 image
    e2fsprogs
    # the readout tests make a locale with a decimal comma from its sources (localedef)
    locales
    # the slow-card backup progress test slows rsync's reads with it
    strace
    # the tray tests run trayer as the system tray of their X server
    trayer
    # the M8 device monitor's tests: a fake sysfs and uevents under umockdev-wrapper
    umockdev libumockdev-dev
    # the desktop entry, metainfo, man page and .deb checks (make package-check and CTest)
    desktop-file-utils appstream lintian dpkg-dev man-db
    # the accessibility tree test reads the running program over AT-SPI from Python
    at-spi2-core python3-gi gir1.2-atspi-2.0
    # the screen reader drive: Orca speaking through speech-dispatcher with espeak-ng
    orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "Run as root or install sudo." >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
