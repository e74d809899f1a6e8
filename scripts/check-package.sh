#!/usr/bin/env bash
# Checks the .deb that `make package` builds, as `make package-check` runs it:
#   scripts/check-package.sh <deb> [<build folder>]   (build folder: the .deb's folder)
#   scripts/check-package.sh --install <build folder>  (for CI: step 5's file table and step 4 on
#                                                       the programs it installed)
#   1. the control fields; 2. the contents against the install table (owners, modes, stripped);
#   3. the desktop entry, metainfo, man page, changelog and lintian; 4. every library a program
#   needs has its row in the open-source notices; 5. `cmake --install` of the build installs the
#   same files, and the staged `quillo` starts; 6. as root only: install, start, purge.
# Each check prints "ok" or "FAIL" with its name; the script fails when any check failed.
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
self=$(realpath "$0")

# Runs a program under the X server started for it (the inner half of start_app).
if [[ ${1:-} == --run-app ]]; then
    program=$2
    log=$3
    "$program" 2>"$log" &
    pid=$!
    if ! timeout 30 xdotool search --sync --class '^Quillo$' >/dev/null; then
        echo "no window of class Quillo within 30 s"
        kill -KILL "$pid" 2>/dev/null
        exit 1
    fi
    exe=$(readlink "/proc/$pid/exe")
    if [[ $exe != "$program" ]]; then
        echo "/proc/$pid/exe is $exe, not $program"
        kill -KILL "$pid" 2>/dev/null
        exit 1
    fi
    kill -TERM "$pid"
    if ! timeout 10 tail --pid="$pid" -f /dev/null; then
        echo "still running 10 s after SIGTERM"
        kill -KILL "$pid" 2>/dev/null
        exit 1
    fi
    wait "$pid"
    status=$?
    [[ $status -eq 0 ]] || { echo "exit status $status after SIGTERM"; exit 1; }
    exit 0
fi

install_only=0
if [[ ${1:-} == --install ]]; then
    install_only=1
    build=$(realpath "${2:?usage: check-package.sh --install <build folder>}")
else
    deb=$(realpath "${1:?usage: check-package.sh <deb> [<build folder>]}")
    build=$(realpath "${2:-$(dirname "$deb")}")
fi
work=$(mktemp -d --tmpdir quillo-check-package-XXXXXX)
failures=0
installed=0

cleanup() {
    if ((installed)); then
        dpkg --purge quillo >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

pass() { echo "ok    $1"; }
fail() {
    echo "FAIL  $1${2:+: $2}"
    failures=$((failures + 1))
}
# check <name> <command...>: the command's output is shown only when it fails.
check() {
    local name=$1
    shift
    local output
    if output=$("$@" 2>&1); then
        pass "$name"
    else
        fail "$name"
        [[ -z $output ]] || sed 's/^/      /' <<<"$output"
    fi
}

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache_value CMAKE_PROJECT_VERSION)
app_id=$(cache_value QUILLO_APP_ID)
arch=$(dpkg --print-architecture)
[[ -n $version && -n $app_id ]] || { echo "No configured build in $build" >&2; exit 2; }

# The install table. The helpers are the quillo-* programs the build put beside quillo, and the
# licence folders those the build copied: a new one needs no edit here.
programs=(usr/bin/quillo)
while IFS= read -r helper; do
    programs+=("usr/libexec/quillo/$(basename "$helper")")
done < <(find "$build/src/app" -maxdepth 1 -type f -executable -name 'quillo-*' | sort)
expected=("${programs[@]}"
    "usr/share/applications/$app_id.desktop"
    "usr/share/metainfo/$app_id.metainfo.xml"
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
    usr/share/man/man1/quillo.1.gz
    usr/share/doc/quillo/copyright
    usr/share/doc/quillo/changelog.gz
    usr/lib/udev/rules.d/70-quillo-m8.rules)
for size in 16 22 24 32 48 64 128 256 512; do
    expected+=("usr/share/icons/hicolor/${size}x$size/apps/$app_id.png")
done
while IFS= read -r licence; do
    expected+=("usr/share/quillo/ThirdParty/${licence#"$build/share/quillo/ThirdParty/"}")
done < <(find "$build/share/quillo/ThirdParty" -type f | sort)
printf '%s\n' "${expected[@]}" | sort >"$work/expected"

# 5. The build's own install into a staging prefix installs the same files.
stage=$work/stage
install_ok() {
    cmake --install "$build" --prefix "$stage/usr" >/dev/null || return 1
    (cd "$stage" && find . ! -type d | sed 's|^\./||' | sort) >"$work/staged"
    cmp -s "$work/expected" "$work/staged" || {
        comm -23 "$work/expected" "$work/staged" | sed 's/^/missing: /'
        comm -13 "$work/expected" "$work/staged" | sed 's/^/not in the table: /'
        return 1
    }
}
# 4. Each program's libraries: soname -> file -> binary package -> source package -> a row of
# the notices table (matched by source package). glibc and gcc-12 are part of the system.
source_of() {
    dpkg-query -W -f='${source:Package}\n' "$1" 2>/dev/null | head -n1
}
package_of() {
    local path=$1 alternative
    case $path in
    /usr/lib/*) alternative=${path#/usr} ;;
    /lib/*) alternative=/usr$path ;;
    *) alternative=$path ;;
    esac
    dpkg -S "$path" 2>/dev/null || dpkg -S "$alternative" 2>/dev/null
}
# notices_ok <root>: the programs under the root (an extracted package or a staged install).
notices_ok() {
    local root=$1 bad=0 rows=() pair package
    while IFS= read -r pair; do
        package=${pair#*=}
        rows+=("$(source_of "$package")")
    done < <(sed -n 's/^ *"\([a-z0-9-]*=[a-z0-9.+-]*\)".*/\1/p' "$here/cmake/ThirdPartyNotices.cmake")
    local program soname file owner source
    for program in "${programs[@]}"; do
        [[ -f $root/$program ]] || { echo "$program is missing"; bad=1; continue; }
        # Where the loader finds each library.
        ldd "$root/$program" | awk '$2 == "=>" { print $1, $3 }
            $1 ~ /^\// { n = split($1, part, "/"); print part[n], $1 }' >"$work/libraries"
        while IFS= read -r soname; do
            file=$(awk -v s="$soname" '$1 == s { print $2; exit }' "$work/libraries")
            [[ -n $file ]] || { echo "$program: $soname not found"; bad=1; continue; }
            owner=$(package_of "$file" | head -n1 | cut -d: -f1)
            [[ -n $owner ]] || { echo "$program: no package owns $file"; bad=1; continue; }
            source=$(source_of "$owner")
            case $source in glibc | gcc-12) continue ;; esac
            printf '%s\n' "${rows[@]}" | grep -qx "$source" ||
                { echo "$program needs $soname ($source) without a row in the notices"; bad=1; }
        done < <(readelf -d "$root/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    done
    return $bad
}
if ((install_only)); then
    check "5 cmake --install installs the table" install_ok
    check "4 every library of the installed programs has a notices row" notices_ok "$stage"
    ((failures == 0)) || exit 1
    exit 0
fi

echo "Checking $deb (Quillo $version, $app_id, $arch)"

# 1. Control fields.
field() { dpkg-deb --field "$deb" "$1"; }
fields_ok() {
    local bad=0
    [[ $(field Package) == quillo ]] || { echo "Package is $(field Package)"; bad=1; }
    [[ $(field Version) == "$version" ]] || { echo "Version $(field Version) is not $version"; bad=1; }
    [[ $(field Architecture) == "$arch" ]] || { echo "Architecture is $(field Architecture)"; bad=1; }
    [[ $(field Section) == sound ]] || { echo "Section is $(field Section)"; bad=1; }
    [[ -n $(field Maintainer) ]] || { echo "no Maintainer"; bad=1; }
    local depends recommends
    depends=$(field Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//')
    recommends=$(field Recommends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//')
    for p in rsync fonts-jetbrains-mono fonts-inter sound-theme-freedesktop ca-certificates \
        libqt6core6; do
        grep -qx "$p" <<<"$depends" || { echo "Depends lacks $p"; bad=1; }
    done
    for p in udisks2 qt6-wayland; do
        grep -qx "$p" <<<"$recommends" || { echo "Recommends lacks $p"; bad=1; }
    done
    return $bad
}
check "1 control fields" fields_ok

# 2. Contents: exactly the table, owned by root, 0755 programs and folders, 0644 the rest.
dpkg-deb --contents "$deb" >"$work/contents"
contents_ok() {
    local bad=0
    awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$work/contents" | sort >"$work/actual"
    if ! cmp -s "$work/expected" "$work/actual"; then
        comm -23 "$work/expected" "$work/actual" | sed 's/^/missing: /'
        comm -13 "$work/expected" "$work/actual" | sed 's/^/not in the table: /'
        bad=1
    fi
    local mode owner path
    while read -r mode owner _ _ _ path _; do
        path=${path#./}
        path=${path%/}
        [[ $owner == root/root ]] || { echo "$path is owned by $owner"; bad=1; }
        local want=-rw-r--r--
        if [[ $mode == d* ]]; then
            want=drwxr-xr-x
            # A folder holds something of the table.
            [[ -z $path ]] || grep -q "^$path/" "$work/expected" ||
                { echo "folder $path holds nothing of the table"; bad=1; }
        elif printf '%s\n' "${programs[@]}" | grep -qx "$path"; then
            want=-rwxr-xr-x
        fi
        [[ $mode == "$want" ]] || { echo "$path is $mode, not $want"; bad=1; }
    done <"$work/contents"
    return $bad
}
check "2 contents equal the install table" contents_ok

mkdir -p "$work/root"
dpkg-deb -x "$deb" "$work/root"
stripped_ok() {
    local bad=0
    for program in "${programs[@]}"; do
        [[ -f $work/root/$program ]] || continue
        if readelf -S --wide "$work/root/$program" | grep -q '\.symtab'; then
            echo "$program is not stripped"
            bad=1
        fi
    done
    return $bad
}
check "2 programs stripped" stripped_ok

# 3. The desktop's own checks on the extracted files, and lintian.
check "3 desktop-file-validate" desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop"
check "3 appstreamcli validate" appstreamcli validate --no-net \
    "$work/root/usr/share/metainfo/$app_id.metainfo.xml"
man_ok() {
    local warnings
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/quillo.1.gz" 2>&1 >/dev/null)
    [[ -z $warnings ]] || { echo "$warnings"; return 1; }
}
check "3 man page without warnings" man_ok
changelog_ok() {
    zcat "$work/root/usr/share/doc/quillo/changelog.gz" >"$work/changelog" || return 1
    local top
    top=$(dpkg-parsechangelog -l "$work/changelog" -S Version) || return 1
    [[ $top == "$version" ]] || { echo "changelog's version $top is not $version"; return 1; }
}
check "3 changelog version" changelog_ok
if lintian --display-info --fail-on error,warning "$deb" >"$work/lintian" 2>&1; then
    pass "3 lintian (no error or warning)"
else
    fail "3 lintian"
fi
sed 's/^/      /' "$work/lintian"

check "4 every library has a notices row" notices_ok "$work/root"

start_app() {
    local program=$1 home=$work/home-$RANDOM
    mkdir -p "$home/.config" "$home/.local/share" "$home/.local/state" "$home/.cache" "$home/run"
    chmod 700 "$home/run"
    local output status
    # Leaks at exit are no start-up fault (a sanitizer build of the test tree checks the same).
    output=$(env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        XDG_DATA_HOME="$home/.local/share" XDG_STATE_HOME="$home/.local/state" \
        XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb \
        ASAN_OPTIONS=detect_leaks=0 \
        python3 "$here/tests/support/xvfb_display.py" --screen 1280x1024x24 -- \
        "$self" --run-app "$program" "$home/stderr" 2>&1)
    status=$?
    if grep -Ei 'qt\.qpa\.plugin|platform plugin|cannot open shared object|error while loading shared|symbol lookup error|undefined symbol' \
        "$home/stderr"; then
        status=1
    fi
    [[ -z $output ]] || echo "$output"
    return $status
}

# 5. ... and its quillo starts.
check "5 cmake --install installs the table" install_ok
if [[ -x $stage/usr/bin/quillo ]]; then
    check "5 the staged quillo starts and quits on SIGTERM" start_app "$stage/usr/bin/quillo"
else
    fail "5 the staged quillo starts" "not installed"
fi

# 6. As root: install the package, start it, purge it.
if [[ $(id -u) -ne 0 ]]; then
    echo "skip  6 install, start and purge: needs root"
elif dpkg-query -W -f='${Status}' quillo 2>/dev/null | grep -q 'ok installed'; then
    echo "skip  6 install, start and purge: a quillo package is installed already"
else
    installed=1
    if output=$(dpkg -i "$deb" 2>&1); then
        pass "6 dpkg -i"
        check "6 /usr/bin/quillo starts and quits on SIGTERM" start_app /usr/bin/quillo
    else
        fail "6 dpkg -i"
        grep -E 'depends on|dependency problems|error' <<<"$output" | sed 's/^/      /'
    fi
    purged_ok() {
        dpkg --purge quillo >/dev/null || return 1
        local left=0 path
        while IFS= read -r path; do
            [[ ! -e /$path ]] || { echo "/$path is left"; left=1; }
        done <"$work/expected"
        return $left
    }
    check "6 dpkg --purge leaves none of its files" purged_ok
    installed=0
fi

echo "Package size: $(stat -c %s "$deb") bytes ($(du -h "$deb" | cut -f1)), installed $(field Installed-Size) KiB"
if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "All checks passed"
