#!/bin/sh
# Fetches Debian's libjpeg-turbo source package, the same version as the
# installed libjpeg62-turbo-dev when there is one, and unpacks it with
# Debian's patches into $1 (made anew). Needs deb-src entries
# (scripts/packages.sh: ensure_deb_src); apt-get source fetches into the
# current folder.
set -eu
dest=$1
work=$(dirname "$dest")
mkdir -p "$work"
cd "$work"
# The ARM builds install it for their architectures too: one version, the
# first, stands for all.
version=$(dpkg-query -W -f='${source:Version}\n' libjpeg62-turbo-dev 2>/dev/null | head -n1 || true)
if ! ls libjpeg-turbo_*.dsc >/dev/null 2>&1; then
    apt-get source --download-only "libjpeg-turbo${version:+=$version}" ||
        { echo "apt-get source libjpeg-turbo failed: are deb-src entries for Debian's archive there? (scripts/packages.sh: ensure_deb_src)" >&2; exit 1; }
fi
rm -rf "$dest"
dpkg-source --no-check -x libjpeg-turbo_*.dsc "$dest"
