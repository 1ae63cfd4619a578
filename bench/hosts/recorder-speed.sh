#!/usr/bin/env bash
# How fast the recorder's show runs: the median of five repetitions of bench/hosts' headless
# minute (retraces a second, and that as a multiple of the real 70.086 a second), then the wall
# time of ten minutes of show through retrace-record itself.
#   bench/hosts/recorder-speed.sh BENCH_BUILD [BUILD]
# BENCH_BUILD is a build configured with -DRETRACE_BENCH=ON; BUILD holds the retrace-record
# timed (defaults to BENCH_BUILD).
set -euo pipefail
bench_build=$1 build=${2:-$1}
# The real pace, as the recorder itself states it: "the show runs at D MHz / (W x H)".
rate=$("$build/hosts/recorder/retrace-record" --help |
    sed -n 's|.*runs at \([0-9.]*\) MHz / (\([0-9]*\) x \([0-9]*\)).*|\1 \2 \3|p' |
    awk '{ printf "%.6f", $1 * 1e6 / ($2 * $3) }')
"$bench_build/bench/hosts/hosts_bench" --benchmark_filter=showMinute --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, -v rate="$rate" '/showMinute_median/ { for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9.e+]+$/) v = $i }
        END { printf "show alone: median %.1fk retraces a second, %.0f times the real %.3f\n", v / 1000, v / rate, rate }'
start=$(date +%s.%N)
"$build/hosts/recorder/retrace-record" --frames 42050 >/dev/null
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "retrace-record --frames 42050 (ten minutes of show): %.2f s\n", e - s }'
