#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build-fuzz/) and runs each for the
# given number of seconds (default 60), printing executions and coverage.
#   scripts/fuzz.sh [seconds]       fuzz every target
#   scripts/fuzz.sh --seeds         write the seed corpora anew into fuzz/corpus/
# FUZZ_TARGETS="fuzz_decode ..." limits the run to some targets. New inputs
# the fuzzer finds go to build-fuzz/corpus/<target>/, crashes to
# build-fuzz/crashes/<target>/; fuzz/corpus/ holds only the seeds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
targets=(${FUZZ_TARGETS:-fuzz_dispatch fuzz_decode fuzz_config_string fuzz_sim_board fuzz_settings_file})

"$root/scripts/install-deps.sh" fuzz
compiler="$(command -v clang++-14 || command -v clang++ || true)"
if [[ -z "$compiler" ]]; then
    echo "fuzz.sh: clang++ is needed (apt-get install clang-14 libclang-rt-14-dev)" >&2
    exit 1
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DZERODE_FUZZ=ON -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}" fuzz_make_corpus >/dev/null

if [[ "${1:-}" == "--seeds" ]]; then
    rm -rf "$root/fuzz/corpus"
    "$build/fuzz/fuzz_make_corpus" "$root/fuzz/corpus"
    exit 0
fi
seconds="${1:-60}"

# One fuzzer a processor: each target still runs the given time, and the
# results are printed in the order of the targets.
fuzz_one() { # TARGET: runs it, leaves its exit status in its .status file
    local target="$1" work="$build/corpus/$1" crashes="$build/crashes/$1" log="$build/fuzz-$1.log" status=0
    mkdir -p "$work" "$crashes"
    # A target's dictionary (fuzz/<target>.dict) gives the fuzzer the words of
    # its input: the keys and far values of a settings file.
    local dict=()
    [[ -f "$root/fuzz/$target.dict" ]] && dict=(-dict="$root/fuzz/$target.dict")
    # Qt stays quiet (the targets install a silent message handler); the
    # fuzzer's own log goes to the log file.
    "$build/fuzz/$target" "$work" "$root/fuzz/corpus/$target" -max_total_time="$seconds" \
        -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$crashes/" "${dict[@]}" >"$log" 2>&1 || status=$?
    echo "$status" >"$build/fuzz-$target.status"
}
running=0
for target in "${targets[@]}"; do
    rm -f "$build/fuzz-$target.status"
    fuzz_one "$target" &
    running=$((running + 1))
    if [[ $running -ge $(nproc) ]]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

failed=0
printf '%-20s %8s %10s %8s %8s %s\n' target seconds execs cov ft result
for target in "${targets[@]}"; do
    log="$build/fuzz-$target.log"
    status="$(cat "$build/fuzz-$target.status" 2>/dev/null || echo 1)"
    execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    last="$(grep -E '^#[0-9]+' "$log" | tail -1 || true)"
    cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
    ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")"
    result=ok
    if [[ $status -ne 0 ]]; then
        result="FAILED (see $log, inputs in $build/crashes/$target)"
        failed=1
    fi
    printf '%-20s %8s %10s %8s %8s %s\n' "$target" "$seconds" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
exit $failed
