#!/bin/sh
# A node to try by hand, without a board: the caller's telnet connection on
# standard input and output (socat's or systemd's socket), DOOR.SYS copied
# from this directory's sample into a node directory of its own.
#   TALVENIK_DOOR      the installation's door (default /bbs/doors/talvenik/talvenik)
#   TALVENIK_NODE_DIR  the node's directory, made when missing (default /tmp/talvenik-node)
set -e
examples="$(dirname "$0")"
node="${TALVENIK_NODE_DIR:-/tmp/talvenik-node}"
mkdir -p "$node"
cp "$examples/DOOR.SYS" "$node/DOOR.SYS"
cd "$node"
export TALVENIK_COM1=telnet:stdio   # DOOR.SYS line 1 is COM1:
exec "${TALVENIK_DOOR:-/bbs/doors/talvenik/talvenik}"
