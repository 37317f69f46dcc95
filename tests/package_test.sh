#!/usr/bin/env bash
# Builds the two Debian packages and holds them to lintian: no error and no
# warning. Skipped (exit 77) where lintian is not installed.
set -euo pipefail
source_dir="$1"
if ! command -v lintian >/dev/null; then
  echo "lintian is not installed: the packages were not checked"
  exit 77
fi
debs="$("$source_dir/scripts/package" | grep '\.deb$')"
for p in talvenik talvenik-client; do
  echo "$debs" | grep -q "/${p}_[^/]*\.deb$" || { echo "no package $p in: $debs"; exit 1; }
done
# Root runs are what CI does; lintian only warns about that on its error stream.
report="$(lintian --tag-display-limit 0 $debs 2>/dev/null || true)"
if echo "$report" | grep -q '^[EW]: '; then
  echo "$report"
  exit 1
fi
# The shipped client in VUVUZ.ZIP needs nothing but the C library.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
unzip -q "$source_dir/build-package/VUVUZ.ZIP" talvenik-client -d "$scratch"
needed="$(objdump -p "$scratch/talvenik-client" | awk '/NEEDED/ {print $2}' | sort | tr '\n' ' ')"
case "$needed" in
  *ncurses*|*tinfo*|*telnet*|*libz*|*stdc++*) echo "VUVUZ.ZIP's client needs: $needed"; exit 1 ;;
esac
echo "packages pass lintian: $debs"
