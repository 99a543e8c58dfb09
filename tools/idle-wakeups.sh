#!/usr/bin/env bash
# How often an idle Pellow wakes up: starts pellow with a private state
# directory, either against the simulator (a 3Com modem on COM1) or with no
# modem anywhere (COM1 to COM4 point nowhere), lets its first Reload finish,
# and then counts for a while how often each of its threads went to sleep and
# was woken again (voluntary context switches, /proc/PID/task/TID/status).
#
#   tools/idle-wakeups.sh [--no-modem] [--seconds N] [--settle N] [--display :N]
#
# Without --display it runs on Qt's offscreen platform; with it, on a private
# Xvfb with openbox at that display number. PELLOW_BUILD names the build
# folder (default build-demo/, built as the demo commands build it).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/demo-kit.sh
seconds=30
settle=10
modem=1
display=""
while [ $# -gt 0 ]; do
  case "$1" in
    --no-modem) modem=0; shift ;;
    --seconds) seconds=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    *) echo "usage: $0 [--no-modem] [--seconds N] [--settle N] [--display :N]" >&2; exit 2 ;;
  esac
done
demo_build pellow modemsim
kept=${PELLOW_HOME:-}
demo_state pellow-idle
demo_pellow_log
x=()
if [ -n "$display" ]; then
  Xvfb "$display" -screen 0 1280x1024x24 > /dev/null 2>&1 &
  x+=($!)
  for _ in $(seq 50); do DISPLAY=$display xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done
  DISPLAY=$display openbox > /dev/null 2>&1 &
  x+=($!)
  export DISPLAY=$display
  unset QT_QPA_PLATFORM
else
  export QT_QPA_PLATFORM=offscreen
fi
if [ "$modem" = 1 ]; then
  demo_sim 1
else
  for n in 1 2 3 4; do ln -sfn "$state/no-such-device" "$state/ports/COM$n"; done
fi
"$build/bin/pellow" > "$state/pellow.out" 2>&1 &
app=$!
trap 'kill -TERM "$app" 2> /dev/null || true; wait "$app" 2> /dev/null || true
      [ -n "${sim:-}" ] && { kill "$sim" 2> /dev/null || true; }
      for p in "${x[@]+"${x[@]}"}"; do kill "$p" 2> /dev/null || true; done
      [ -n "$kept" ] || rm -rf "$state"' EXIT
sleep "$settle"
kill -0 "$app" 2> /dev/null || { echo "pellow ended early:" >&2; cat "$state/pellow.out" >&2; exit 1; }
# tid name voluntary-switches, one thread a line
snapshot() {
  for t in /proc/"$app"/task/*; do
    echo "$(basename "$t") $(tr ' ' _ < "$t/comm") $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status")"
  done | sort
}
snapshot > "$state/before"
sleep "$seconds"
snapshot > "$state/after"
echo "pellow idle for $seconds s, $([ "$modem" = 1 ] && echo "connected to the simulator" || echo "with no modem"), $([ -n "$display" ] && echo "on Xvfb $display" || echo "offscreen"):"
join "$state/before" "$state/after" | awk -v s="$seconds" '
  { n = ($5 - $3) / s; total += n; printf "  %-18s %6.2f wake-ups a second\n", $2, n }
  END { printf "  %-18s %6.2f wake-ups a second\n", "all threads", total }'
