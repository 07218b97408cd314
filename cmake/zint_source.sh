#!/bin/sh
# Fetches Debian's zint source package, the same version as the installed
# libzint when there is one, and unpacks it with Debian's patches into
# $1 (made anew). Needs deb-src entries (scripts/packages.sh:
# ensure_deb_src); apt-get source fetches into the current folder.
set -eu
dest=$1
work=$(dirname "$dest")
mkdir -p "$work"
cd "$work"
version=$(dpkg-query -W -f='${source:Version}' libzint2.11 2>/dev/null || true)
if ! ls zint_*.dsc >/dev/null 2>&1; then
    apt-get source --download-only "zint${version:+=$version}" ||
        { echo "apt-get source zint failed: are deb-src entries for Debian's archive there? (scripts/packages.sh: ensure_deb_src)" >&2; exit 1; }
fi
rm -rf "$dest"
dpkg-source --no-check -x zint_*.dsc "$dest"
