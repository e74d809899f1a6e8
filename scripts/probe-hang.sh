#!/usr/bin/env bash
# Asks whether a lone PulseAudio device probe can hang when its server ends under it: one thread
# lists the devices in a loop against the test sound server while the server is ended with
# SIGTERM or SIGKILL (in turn) at varied moments. A listing that takes the whole answer limit
# (20 s) is a probe that hung; the run stops at the first, and the closing line tells how long the
# hung probe took to return after the run (up to 60 s). Not a test: how often a moment that hangs
# comes up depends on the machine, so no verdict holds on every machine.
#
#   scripts/probe-hang.sh <platform test binary> [rounds] [seed]
#
# e.g. scripts/probe-hang.sh build/test/tests/platform/quillo_platform_tests 500 1
# Prints one line per round and the figures at the end; exit status 1 when a probe hung.
set -euo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: $0 <platform test binary> [rounds] [seed]" >&2
    exit 2
fi
binary=$1
rounds=${2:-200}
seed=${3:-1}

QT_QPA_PLATFORM=offscreen QUILLO_PROBE_ROUNDS=$rounds QUILLO_PROBE_SEED=$seed \
    exec "$binary" --gtest_also_run_disabled_tests \
    --gtest_filter='DISABLED_RtAudioProbeSoak.ALoneProbeOutlivesItsServerEndingAtAnyMoment'
