#!/bin/sh
# Started by WebKitWebDriver in place of the application: runs "$@" (the application and
# its arguments) and records, for the harness, its pid, its output and its exit status in
# $QUARN_E2E_STATE_DIR (app.pid, app.stdout, app.stderr, app.status).
state="${QUARN_E2E_STATE_DIR:?QUARN_E2E_STATE_DIR is not set}"
"$@" >>"$state/app.stdout" 2>>"$state/app.stderr" &
child=$!
echo "$child" >"$state/app.pid"
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
while :; do
  wait "$child"
  status=$?
  # A trapped signal interrupts wait; go on waiting while the application still runs.
  kill -0 "$child" 2>/dev/null || break
done
echo "$status" >"$state/app.status.tmp" && mv "$state/app.status.tmp" "$state/app.status"
exit "$status"
