#!/usr/bin/env bash
# Installs what building and testing Tarnwick needs, from Debian's archive only.
# Idempotent and quiet when everything is present: apt runs only for packages
# that dpkg does not report as installed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
    cmake make g++ pkg-config python3 dpkg-dev xz-utils
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    zlib1g-dev libz-mingw-w64-dev libwebp-dev libspng-dev libsqlite3-dev libexpat1-dev tcl libdeflate-dev
    googletest libbenchmark-dev
    wine wine64 xvfb xauth x11-utils fonts-vlgothic fonts-wine fonts-dejavu-core
    webp libimage-exiftool-perl imagemagick
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed'; then
        missing+=("$p")
    fi
done

as_root() {
    if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    as_root apt-get update -q >/dev/null
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi

# The Windows build compiles these from Debian's own source packages
# (tools/mingw-dep.sh), so a deb-src entry must exist.
source_packages=(libwebp libspng sqlite3 expat libdeflate)
# The entry is derived from the machine's existing apt sources (same archive,
# suites and keys), never written by hand.
src_list=/etc/apt/sources.list.d/tarnwick-deb-src.sources
have_deb_src() {
    grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null
}
if ! have_deb_src; then
    tmp=$(mktemp)
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$f" ]] || continue
        # Only stanzas of the Debian archive (keyring named debian-archive) are mirrored.
        awk 'BEGIN{RS="";ORS="\n\n"} /debian-archive-keyring/' "$f" |
            sed -E 's/^Types:[[:space:]]+deb[[:space:]]*$/Types: deb-src/' >>"$tmp"
    done
    if [[ -f /etc/apt/sources.list ]]; then
        grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"${tmp}.list" || true
        [[ -s "${tmp}.list" ]] && as_root cp "${tmp}.list" /etc/apt/sources.list.d/tarnwick-deb-src.list
        rm -f "${tmp}.list"
    fi
    if [[ -s "$tmp" ]]; then
        as_root cp "$tmp" "$src_list"
        as_root chmod 644 "$src_list"
    fi
    rm -f "$tmp"
    echo "setup: added a deb-src entry for Debian's source packages"
    as_root apt-get update -q >/dev/null
fi

# Unpacked here, once per clone, and compiled by each Windows build folder's
# configure step, which never fetches anything itself.
bash "$root/tools/mingw-dep.sh" fetch "$root/build/debian-src" "${source_packages[@]}"
