#!/bin/sh
# Runs a command in the network namespace it was started in (by `unshare --net`), with the
# loopback interface up: each end-to-end module then has the test service's fixed ports, and the
# development origins' port, to itself, and modules can run side by side.
ip link set lo up || exit 1
exec "$@"
