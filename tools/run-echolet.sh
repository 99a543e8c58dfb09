#!/usr/bin/env bash
# Echolet against the simulated modem, for a first look: builds the programs
# into the demo's plain build folder (build-demo/), starts modemsim with its
# default message memory as COM2 of a private state directory (the port and
# speed Echolet takes from Murmel's options, COM2 at 115200 baud while Murmel
# has none) and starts echolet there. Its modem buttons move the greeting and
# the memory-full message between the simulated modem and .gsm files, or
# have the modem play them; closing its window ends the simulator too.
#
#   tools/run-echolet.sh                          the 3Com/U.S. Robotics modem
#   tools/run-echolet.sh greeting.gsm             a .gsm or .wav file played at start
#
# Arguments ending in .gsm or .wav go to echolet, all others to modemsim
# (see tools/modemsim/README.md). PELLOW_BUILD and PELLOW_HOME as for
# tools/run-pellow.sh (a kept state directory whose Murmel options name
# another port sends Echolet there, and it says that it cannot open it);
# PELLOW_AUDIO_DEVICE names the ALSA device to play on ("default" when unset).
set -euo pipefail
# The files as the caller names them, before the script moves.
files=() sim_args=()
for a in "$@"; do
  case "${a,,}" in
    *.gsm | *.wav) files+=("$(realpath -m -- "$a")") ;;
    *) sim_args+=("$a") ;;
  esac
done
cd "$(dirname "$0")/.."
. tools/demo-kit.sh
demo_build echolet modemsim

demo_state echolet
demo_sim 2 "${sim_args[@]}"

demo_say_state " (the modem: COM2)"
demo_run "$build/bin/echolet" "${files[@]}"
