#!/bin/sh
# Runs the given test program with the given arguments and fails if the
# framework's leak detector, which reports as the process exits, finds any of
# its objects still alive: statics of ours that outlive the framework (a
# plug-in's library is unloaded after the framework has shut down) show here.
out=$("$@" 2>&1)
status=$?
printf '%s\n' "$out"
if printf '%s\n' "$out" | grep -q "Leaked objects detected"; then
    echo "objects outlived the framework" >&2
    exit 1
fi
exit $status
