#!/bin/sh
# A node of a board that starts doors on a pty: DOOR.SYS says COM1:, and
# the pty the board gives the door is the caller's line. Started by the
# board in the node's directory (here /bbs/node1), where it wrote DOOR.SYS.
export TALVENIK_COM1="$(tty)"
export TALVENIK_SCREEN=/run/talvenik/node1.screen
exec /bbs/doors/talvenik/talvenik
