#!/usr/bin/env bash
# Builds the two Debian packages and holds them to lintian: no error, no
# warning, and none of its hardening tags. A second build of the same
# sources, in another directory, with another umask and time zone, gives
# the same .deb files byte for byte, with no build path in them. The door's
# package holds the sysop's tools in /usr/bin and the guide's examples.
# Skipped (exit 77) where lintian is not installed.
set -euo pipefail
source_dir="$(cd "$1" && pwd)"
if ! command -v lintian >/dev/null; then
  echo "lintian is not installed: the packages were not checked"
  exit 77
fi
scratch="$(mktemp -d)"
# The second build (below) is waited for before its directory goes.
trap 'wait; rm -rf "$scratch"' EXIT
# The same packages again from a build of its own elsewhere, with another
# umask and time zone; the two builds run side by side, as neither reads
# what the other writes.
(cd "$source_dir" && umask 0002 && TZ=Pacific/Kiritimati TALVENIK_PACKAGE_DIR="$scratch/again" \
   scripts/package >"$scratch/again.log" 2>&1) &
again_build=$!
debs="$("$source_dir/scripts/package" | grep '\.deb$')"
for p in talvenik talvenik-client; do
  echo "$debs" | grep -q "/${p}_[^/]*\.deb$" || { echo "no package $p in: $debs"; exit 1; }
done
# Root runs are what CI does; lintian only warns about that on its error stream.
report="$(cd "$source_dir" && lintian --tag-display-limit 0 --display-info $debs 2>/dev/null || true)"
if echo "$report" | grep -Eq '^[EW]: |hardening-'; then
  echo "$report"
  exit 1
fi

door_deb="$(echo "$debs" | grep '/talvenik_')"
listing="$(dpkg-deb -c "$source_dir/$door_deb" | awk '{print $6}')"
for f in bin/talvenik-check bin/talvenik-picture bin/talvenik-watch bin/talvenik-scores \
         bin/talvenik-league games/talvenik \
         share/doc/talvenik/examples/README share/doc/talvenik/examples/node-pty.sh \
         share/doc/talvenik/examples/node-stdio.sh share/doc/talvenik/examples/node-door32.sh \
         share/doc/talvenik/examples/node-by-hand.sh share/doc/talvenik/examples/DOOR.SYS \
         share/doc/talvenik/examples/DOOR32.SYS share/doc/talvenik/examples/talvenik-node.socket \
         share/doc/talvenik/examples/talvenik-node@.service; do
  echo "$listing" | grep -qx "./usr/$f" || { echo "$door_deb lacks /usr/$f"; exit 1; }
done

if ! wait "$again_build"; then
  echo "the second build of the packages failed:"
  cat "$scratch/again.log"
  exit 1
fi
for deb in $debs; do
  again="$scratch/again/$(basename "$deb")"
  if ! cmp -s "$source_dir/$deb" "$again"; then
    mkdir -p "$scratch/first" "$scratch/second"
    dpkg-deb -R "$source_dir/$deb" "$scratch/first/$(basename "$deb")"
    dpkg-deb -R "$again" "$scratch/second/$(basename "$deb")"
    echo "$(basename "$deb") differs between two builds:"
    diff -r "$scratch/first" "$scratch/second" | head -20 || true
    exit 1
  fi
  mkdir -p "$scratch/data"
  dpkg-deb -x "$again" "$scratch/data"
done
for path in "$source_dir" "$scratch/again"; do
  if grep -rlaF "$path" "$scratch/data"; then
    echo "the packages hold the build path $path"
    exit 1
  fi
done

# The shipped client in VUVUZ.ZIP needs nothing but the C library.
unzip -q "$source_dir/build-package/VUVUZ.ZIP" talvenik-client -d "$scratch"
needed="$(objdump -p "$scratch/talvenik-client" | awk '/NEEDED/ {print $2}' | sort | tr '\n' ' ')"
case "$needed" in
  *ncurses*|*tinfo*|*telnet*|*libz*|*stdc++*) echo "VUVUZ.ZIP's client needs: $needed"; exit 1 ;;
esac
echo "packages pass lintian, are hardened and build the same twice: $debs"
