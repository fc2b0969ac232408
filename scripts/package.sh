#!/usr/bin/env bash
# Builds the Debian package build-deb/zerode60_<version>_<arch>.deb and tests it
# on this machine: lists its contents, runs lintian and the validators of the
# desktop entry and the AppStream metadata, installs it with apt-get (needs
# root), checks that udev reads the installed rule without complaint, and runs
# the installed program's --help and the installed command-line tool's --help,
# --version and list (exit 3 when no board is plugged in).
# Usage: scripts/package.sh [--build-only]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-deb"
build_only=false
[ "${1:-}" = "--build-only" ] && build_only=true

# The packaging tools come on top of what the build needs.
"$root/scripts/install-deps.sh" dpkg-dev lintian desktop-file-utils appstream udev man-db

section() { printf '\n=== %s\n' "$*"; }

section "Build (Release, prefix /usr, Debian's hardening flags)"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_CXX_FLAGS="$CXXFLAGS $CPPFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
      -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${launcher[@]}" >/dev/null
# Only what the package holds; the tests are built by the normal build.
cmake --build "$build" -j"$(nproc)" --target zerode60 zerode60-cli zerode_package_docs
rm -f "$build"/zerode60_*.deb
(cd "$build" && cpack -G DEB)
deb="$(ls "$build"/zerode60_*.deb)"

section "Package: $(basename "$deb")"
dpkg-deb --info "$deb"
section "Contents"
dpkg-deb --contents "$deb"

section "lintian"
lintian --display-info "$deb" && echo "lintian: no errors"

section "Desktop entry and AppStream metadata"
unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop && echo "desktop-file-validate: ok"
appstreamcli validate --no-net --pedantic "$unpacked"/usr/share/metainfo/*.metainfo.xml

section "Manual pages"
for page in "$unpacked"/usr/share/man/man1/*.1.gz; do
    warnings="$(man --warnings -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || { printf '%s\n' "$warnings" >&2; exit 1; }
    echo "$(basename "$page"): renders without warnings"
done

$build_only && exit 0

section "Install"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
(cd "$build" && "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --reinstall ./zerode60_*.deb)
dpkg-query -W -f='${Package} ${Version}\nDepends: ${Depends}\n' zerode60

section "udev reads the installed rule"
rule=/usr/lib/udev/rules.d/60-zerode60.rules
test -f "$rule"
# udevadm verify came with systemd 253; Debian 12 has 252. "udevadm test" reads
# every rules file and names each line it cannot parse, as "FILE:LINE message".
device=/sys/class/mem/null
udev_output="$(udevadm test --action=add "$device" 2>&1)"
grep -F "$(basename "$rule")" <<<"$udev_output"
if grep -E "60-zerode60\\.rules:[0-9]+" <<<"$udev_output"; then
    echo "udev finds fault with $rule (lines above)" >&2
    exit 1
fi
echo "udev: $rule parsed without complaint"

section "Installed desktop entry"
cat /usr/share/applications/com.dovido.Zerode60.desktop

section "Installed program: $(command -v zerode60) --help"
(cd / && zerode60 --help)

section "Installed command-line tool: $(command -v zerode60-cli)"
(cd / && zerode60-cli --help && zerode60-cli --version)
list_status=0
(cd / && zerode60-cli list) || list_status=$?
# 3: no board plugged in; 0: the boards plugged in are listed above.
case $list_status in
    3) echo "zerode60-cli list: exit 3, no board plugged in" ;;
    0) echo "zerode60-cli list: exit 0, boards listed" ;;
    *) echo "zerode60-cli list: exit $list_status" >&2; exit 1 ;;
esac
