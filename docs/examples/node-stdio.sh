#!/bin/sh
# A node of a board that hands the caller's connection to the door on
# standard input and output and writes COM0: into DOOR.SYS.
export TALVENIK_COM0=stdio          # DOOR.SYS line 1 is COM0:
# export TALVENIK_COM0=telnet:stdio # when the caller's telnet reaches the door undecoded
exec /bbs/doors/talvenik/talvenik
