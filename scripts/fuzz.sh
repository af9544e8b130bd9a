#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-fuzz and runs each for the given number of seconds (default 60), one after another:
# scripts/fuzz.sh [seconds] [target…] (every target when none is named).
# Prints each target's executions per second and the coverage it reached; exits non-zero when any
# target finds a crash, a leak, a timeout or undefined behaviour. New corpus entries and findings
# go to build-fuzz/scratch, never into fuzz/corpus.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
root="$PWD"
build="$root/build-fuzz"
scripts/install-deps.sh || exit 2

need=()
for package in clang libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || need+=("$package")
done
if [ ${#need[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${need[@]}" || exit 2
fi
compiler="$(command -v clang++ || command -v clang++-14)"
# ccache only speeds up rebuilds; use it when the machine has it.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

set -e
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$compiler" \
    -DCORVELLA_FUZZ=ON -DBUILD_TESTING=OFF -DCORVELLA_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
targets=$(sed -n '/^set(CORVELLA_FUZZ_TARGETS/,/)/p' fuzz/targets.cmake | tr -d '()' |
    sed 's/set//; s/CORVELLA_FUZZ_TARGETS//' | xargs)
[ $# -gt 1 ] && targets="${*:2}"
cmake --build "$build" -j2 --target fuzz_targets
set +e

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"

failed=()
summary=()
for target in $targets; do
    scratch="$build/scratch/$target"
    seeds="$build/seeds/$target"
    rm -rf "$seeds" "$scratch/artifacts"
    mkdir -p "$scratch/corpus" "$scratch/artifacts" "$seeds"
    # The real files that seed this target, copied in rather than kept twice in the repository.
    while read -r name pattern; do
        [ "$name" = "$target" ] || continue
        cp tests/data/realworld/$pattern "$seeds/" 2>/dev/null || true
    done < <(grep -v '^#' fuzz/realworld-seeds.txt)
    findings="tests/data/fuzz/$target"
    [ -d "$findings" ] || findings=""
    log="$scratch/run.log"
    echo "== $target: $seconds s"
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$scratch/artifacts/" \
        "$scratch/corpus" "fuzz/corpus/$target" "$seeds" $findings >"$log" 2>&1
    status=$?
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    line=$(printf '%-20s %9s exec/s %10s runs  cov: %-6s ft: %-6s' "$target" "${rate:-?}" "${runs:-?}" "${cov:-?}" "${ft:-?}")
    if [ "$status" -ne 0 ] || ls "$scratch/artifacts/"* >/dev/null 2>&1; then
        line+="  FOUND (exit $status): $(ls "$scratch/artifacts/" | xargs) — see $log"
        failed+=("$target")
        grep -E 'ERROR|SUMMARY|runtime error|fuzz check failed|==[0-9]+==' "$log" | head -n 5
    fi
    echo "$line"
    summary+=("$line")
done

echo
echo "== Summary ($seconds s each)"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
    echo "Findings in: ${failed[*]}"
    exit 1
fi
