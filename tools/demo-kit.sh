# The parts the demo commands (tools/run-pellow.sh, tools/run-murmel.sh)
# share: the plain build of the programs, a private state directory, the
# simulator on one of its ports, and the program's run. Sourced by them with
# the repository as the current directory.

# Installs what is missing and builds the targets "$@" into $build
# (PELLOW_BUILD, default build-demo/: without the sanitizers that the test
# build in build/ carries). Built every time, so the demo shows the sources
# as they are; an up-to-date build costs a second.
demo_build() {
  build=${PELLOW_BUILD:-build-demo}
  [[ $build = /* ]] || build=$PWD/$build
  tools/install-deps.sh
  [ -f "$build/CMakeCache.txt" ] ||
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLOW_SANITIZE=OFF -DPELLOW_TESTS=OFF
  cmake --build "$build" -j"${PELLOW_JOBS:-$(nproc)}" --target "$@"
  # A sanitizer build named by PELLOW_BUILD runs with the leak suppressions.
  export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
}

# What the demo leaves behind is taken away when the script ends, however
# it ends: the simulator (demo_sim) and a state directory of its own making.
demo_sim_pid=
demo_scratch=
demo_cleanup() {
  if [ -n "$demo_sim_pid" ]; then
    kill "$demo_sim_pid" 2>/dev/null || true
    wait "$demo_sim_pid" 2>/dev/null || true
  fi
  [ -z "$demo_scratch" ] || rm -rf "$demo_scratch"
}
trap demo_cleanup EXIT

# $state: PELLOW_HOME when set (kept between runs), else a fresh directory
# named after $1, removed at the end; it becomes PELLOW_HOME. Everything the
# programs keep lies in it (settings, Pellow's serial log Pellow.log).
demo_state() {
  if [ -n "${PELLOW_HOME:-}" ]; then
    state=$PELLOW_HOME
  else
    state=$(mktemp -d "${TMPDIR:-/tmp}/$1-demo-XXXXXX")
    demo_scratch=$state
  fi
  mkdir -p "$state/registry" "$state/ports"
  state=$(cd "$state" && pwd)
  export PELLOW_HOME=$state
}

# Where the state directory is (and $1, what in it is worth a look), and
# whether it stays.
demo_say_state() {
  echo "state directory: $state$1"
  [ -z "$demo_scratch" ] || echo "  (removed at the end; PELLOW_HOME names one to keep)"
}

# Starts modemsim as port COM$1 of the state directory with the further
# arguments, its transcript beside it; the other three of COM1 to COM4 point
# nowhere, so a modem search need not wait on them. The simulator ends with
# the script.
demo_sim() {
  local port=$1 n
  shift
  for n in 1 2 3 4; do
    [ "$n" = "$port" ] || [ -e "$state/ports/COM$n" ] || ln -sfn "$state/no-such-device" "$state/ports/COM$n"
  done
  "$build/bin/modemsim" --link "$state/ports/COM$port" --transcript "$state/COM$port.transcript" "$@" &
  demo_sim_pid=$!
  for _ in $(seq 100); do
    [ -L "$state/ports/COM$port" ] && [ -e "$state/ports/COM$port" ] && return 0
    kill -0 "$demo_sim_pid" 2>/dev/null || { echo "modemsim did not start" >&2; exit 1; }
    sleep 0.1
  done
  echo "modemsim did not make its port" >&2
  exit 1
}

# Runs the program "$@" to its end and exits with its code; a signal to the
# script ends the program the normal way.
demo_run() {
  "$@" &
  app=$!
  trap 'kill -TERM "$app" 2>/dev/null || true' INT TERM HUP
  local code=0
  while kill -0 "$app" 2>/dev/null; do
    wait "$app" && code=0 || code=$?
  done
  exit "$code"
}
