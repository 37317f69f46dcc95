#!/bin/sh
# A node of a board that writes DOOR32.SYS and passes the caller's socket
# as an open descriptor (its number on line 2): nothing needs setting.
exec /bbs/doors/talvenik/talvenik
