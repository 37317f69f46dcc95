#!/usr/bin/env bash
# cmake --install into a scratch root: the programs, the template, the man
# pages and the guide are where the package puts them, a board's copy of the
# template passes the installed check with the installed door linked in, and
# the examples' way to try a node by hand (their socat line, on a free port of
# the loopback) and their DOOR32.SYS (a socket on descriptor 5) each bring a
# caller the door's activation box. The examples' systemd units pass
# systemd-analyze where it is installed.
set -euo pipefail
build="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
for f in games/talvenik bin/talvenik-check bin/talvenik-picture bin/talvenik-watch \
         bin/talvenik-scores bin/talvenik-league bin/talvenik-client \
         share/man/man1/talvenik-league.1.gz share/man/man6/talvenik.6.gz share/man/man1/talvenik-check.1.gz \
         share/man/man1/talvenik-picture.1.gz share/man/man1/talvenik-watch.1.gz \
         share/man/man1/talvenik-scores.1.gz share/man/man1/talvenik-client.1.gz \
         share/doc/talvenik/sysop-guide.md share/doc/talvenik/copyright \
         share/doc/talvenik/changelog.gz share/doc/talvenik-client/copyright \
         share/talvenik/VUVUZ.ZIP share/talvenik/installation/TALVENIK.CFG \
         share/talvenik/installation/UTIL5.TB share/talvenik/installation/FIG1.PUZ \
         share/doc/talvenik/examples/README share/doc/talvenik/examples/node-by-hand.sh; do
  [ -f "$root/usr/$f" ] || { echo "missing: /usr/$f"; exit 1; }
done
cp -r "$root/usr/share/talvenik/installation" "$root/door"
ln -s "$root/usr/games/talvenik" "$root/door/talvenik"
cd "$root/door"
"$root/usr/bin/talvenik-check"
# The template's score file is a fresh one, whatever was played in build/.
cmp -s "$root/door/UTIL5.TB" "$build/template/UTIL5.TB"

examples="$root/usr/share/doc/talvenik/examples"
for script in "$examples"/*.sh; do sh -n "$script"; done
if command -v systemd-analyze >/dev/null; then
  units="$(mktemp -d)"
  cp "$examples"/talvenik-node.socket "$examples"/talvenik-node@.service "$units"
  verified="$(cd "$units" && systemd-analyze verify talvenik-node.socket talvenik-node@1.service 2>&1)"
  rm -rf "$units"
  [ -z "$verified" ] || { echo "the examples' units: $verified"; exit 1; }
fi
if command -v socat >/dev/null; then
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  # The README's line, on this port of the loopback, for one caller, from this root.
  line="$(grep -m1 '^  socat TCP-LISTEN:2323,' "$examples/README")"
  line="${line/TCP-LISTEN:2323,reuseaddr,fork/TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr}"
  line="${line//\/usr\/share/$root/usr/share}"
  export TALVENIK_DOOR="$root/door/talvenik" TALVENIK_NODE_DIR="$root/node"
  eval "exec timeout 30 $line" &
  node=$!
  # A caller: connects once the node listens, reads until the box, hangs up.
  python3 - "$port" <<'CALLER' || { kill "$node" 2>/dev/null; exit 1; }
import socket, sys, time
deadline = time.time() + 10
while True:
    try:
        line = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=1)
        break
    except OSError:
        if time.time() > deadline: sys.exit("the node never listened")
        time.sleep(0.05)
seen = b""
line.settimeout(1)
while b"download VUVUZ.ZIP" not in seen:
    if time.time() > deadline: sys.exit("a caller by hand saw no activation box: %r" % seen[-200:])
    try:
        chunk = line.recv(4096)
    except socket.timeout:
        continue
    if not chunk: sys.exit("the door hung up before its box: %r" % seen[-200:])
    seen += chunk
line.close()
CALLER
  # The caller's hang-up ends the door, and with it the node.
  wait "$node"
fi

# The sample DOOR32.SYS as a board that passes its socket uses it: the
# caller's connection on descriptor 5.
mkdir "$root/node32"
cp "$examples/DOOR32.SYS" "$root/node32/"
(cd "$root/node32" && python3 - "$root/door/talvenik" <<'BOARD')
import os, socket, subprocess, sys, time
caller, door_end = socket.socketpair()
if caller.fileno() == 5:  # descriptor 5 is the door's end alone
    moved = caller.dup()
    caller.close()
    caller = moved
door_fd = door_end.detach()
if door_fd != 5:
    os.dup2(door_fd, 5)
    os.close(door_fd)
door = subprocess.Popen([sys.argv[1]], pass_fds=(5,), stdin=subprocess.DEVNULL,
                        stdout=subprocess.DEVNULL)
os.close(5)
caller.settimeout(1)
seen, deadline = b"", time.time() + 10
while b"download VUVUZ.ZIP" not in seen:
    if time.time() > deadline: sys.exit("DOOR32.SYS's caller saw no activation box: %r" % seen[-200:])
    try:
        chunk = caller.recv(4096)
    except socket.timeout:
        continue
    if not chunk: sys.exit("the door hung up on DOOR32.SYS's caller: %r" % seen[-200:])
    seen += chunk
caller.close()
door.wait(timeout=10)
BOARD
