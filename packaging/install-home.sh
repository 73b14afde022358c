#!/bin/sh
# Installs the companion's self-updating release for the user who runs it:
# the program folder from the release archive into
# ${XDG_DATA_HOME:-~/.local/share}/quillmarsh-companion/app, and a menu
# entry for it. The program updates that folder itself from then on.
#   sh quillmarsh-companion-install.sh [quillmarsh-companion-VERSION-linux-x86_64.tar.gz]
# Without an archive it takes the newest one beside this script.
set -eu

# Filled in when the release is made: the public key the release is signed
# with, and the Debian packages the program needs.
PUBKEY='@PUBKEY@'
NEEDS='@NEEDS@'

say() { printf '%s\n' "quillmarsh-companion: $*"; }
fail() { say "$*" >&2; exit 1; }

archive=${1:-}
if [ -z "$archive" ]; then
  here=$(dirname "$0")
  archive=$(ls -1 "$here"/quillmarsh-companion-*-linux-x86_64.tar.gz 2>/dev/null | sort -V | tail -n 1)
  [ -n "$archive" ] || fail "no quillmarsh-companion-*-linux-x86_64.tar.gz beside this script; name the archive"
fi
[ -f "$archive" ] || fail "no such archive: $archive"
[ -n "${HOME:-}" ] || fail "HOME is not set"

# The signature, where minisign is there to check it.
if command -v minisign >/dev/null 2>&1; then
  [ -f "$archive.minisig" ] || fail "the signature $archive.minisig is missing"
  minisign -Vq -P "$PUBKEY" -m "$archive" -x "$archive.minisig" || fail "the archive's signature does not match: not installed"
else
  say "minisign is not installed: the archive's signature was not checked (apt-get install minisign)"
fi

# Only files and folders, each inside the folder (the updater checks the
# same before each update).
tar -tvzf "$archive" >/dev/null || fail "the archive cannot be read"
if tar -tvzf "$archive" | cut -c1 | grep -qv '[-d]'; then fail "the archive holds entries other than files and folders"; fi
if tar -tzf "$archive" | grep -qE '^/|(^|/)\.\.(/|$)'; then fail "the archive names a place outside its folder"; fi

data=${XDG_DATA_HOME:-$HOME/.local/share}
case "$data" in
  /*) ;;
  *) fail "XDG_DATA_HOME is not an absolute path: $data" ;;
esac
# The menu entry names the folder in double quotes, written with sed.
case "$data" in
  *[\"\`\$\\\|\&%]*) fail "the folder $data holds a character a menu entry cannot name" ;;
esac
target="$data/quillmarsh-companion/app"
if [ -e "$target" ] && [ ! -f "$target/.quillmarsh-install" ]; then
  fail "$target exists and is no install of the companion: not touched"
fi

mkdir -p "$data/quillmarsh-companion"
fresh="$target.new-install"
rm -rf "$fresh"
mkdir -m 700 "$fresh"
trap 'rm -rf "$fresh"' EXIT
tar -xzf "$archive" -C "$fresh" --no-same-owner
[ -x "$fresh/quillmarsh-companion" ] && [ -f "$fresh/.quillmarsh-install" ] || fail "the archive holds no program folder"

if command -v dpkg-query >/dev/null 2>&1; then
  missing=""
  for package in $NEEDS; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $package"
  done
  [ -z "$missing" ] || fail "the companion needs these packages first: sudo apt-get install$missing"
fi
version=$("$fresh/quillmarsh-companion" --version) || fail "the program does not start here"

if [ -e "$target" ]; then
  rm -rf "$target.old-install"
  mv "$target" "$target.old-install"
fi
mv "$fresh" "$target"
trap - EXIT
rm -rf "$target.old-install"

applications="$data/applications"
mkdir -p "$applications"
entry="$applications/quillmarsh-companion.desktop"
sed -e "s|@EXEC@|\"$target/quillmarsh-companion\"|" -e "s|@ICON@|$target/icons/quillmarsh-companion.png|" \
  "$target/share/quillmarsh-companion.desktop.in" > "$entry.part"
mv "$entry.part" "$entry"
command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database "$applications" 2>/dev/null || true

say "installed $version in $target"
say "start it from the menu, or with: \"$target/quillmarsh-companion\""
