#!/usr/bin/env bash
# cmake --install into a scratch root: the programs, the template, the man
# pages and the guide are where the package puts them, and a board's copy of
# the template passes the installed check with the installed door linked in.
set -euo pipefail
build="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
for f in games/talvenik bin/talvenik-check bin/talvenik-picture bin/talvenik-watch \
         bin/talvenik-scores bin/talvenik-client \
         share/man/man6/talvenik.6.gz share/man/man1/talvenik-check.1.gz \
         share/man/man1/talvenik-picture.1.gz share/man/man1/talvenik-watch.1.gz \
         share/man/man1/talvenik-scores.1.gz share/man/man1/talvenik-client.1.gz \
         share/doc/talvenik/sysop-guide.md share/doc/talvenik/copyright \
         share/doc/talvenik/changelog.gz share/doc/talvenik-client/copyright \
         share/talvenik/VUVUZ.ZIP share/talvenik/installation/TALVENIK.CFG \
         share/talvenik/installation/UTIL5.TB share/talvenik/installation/FIG1.PUZ; do
  [ -f "$root/usr/$f" ] || { echo "missing: /usr/$f"; exit 1; }
done
cp -r "$root/usr/share/talvenik/installation" "$root/door"
ln -s "$root/usr/games/talvenik" "$root/door/talvenik"
cd "$root/door"
"$root/usr/bin/talvenik-check"
# The template's score file is a fresh one, whatever was played in build/.
cmp -s "$root/door/UTIL5.TB" "$build/template/UTIL5.TB"
