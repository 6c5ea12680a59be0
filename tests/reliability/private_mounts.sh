#!/bin/sh
# Runs a test in a private mount namespace, where it may mount a tiny tmpfs or a read-only bind
# without touching the machine's mounts. Root gets a plain mount namespace; anyone else a user
# namespace mapped to root. Without either the test runs as it is and skips what needs mounts.
if unshare -m --propagation private true 2>/dev/null; then
    TESSA_PRIVATE_MOUNTS=1 exec unshare -m --propagation private "$@"
fi
if unshare -U -r -m --propagation private true 2>/dev/null; then
    TESSA_PRIVATE_MOUNTS=1 exec unshare -U -r -m --propagation private "$@"
fi
exec "$@"
