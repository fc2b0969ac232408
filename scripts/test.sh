#!/usr/bin/env bash
# Installs, builds and runs the whole test suite through CTest, twice: the
# normal build in build/, then an AddressSanitizer + UndefinedBehaviorSanitizer
# build in build-asan/ where any sanitizer report fails its test.
# ZERODE_SKIP_ASAN=1 runs the normal suite only.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
start=$(date +%s)
"$root/scripts/build.sh"
(cd "$root/build" && ctest --output-on-failure -j"$jobs" --timeout 300)
echo "Normal suite: $(( $(date +%s) - start )) s"

# The end-to-end stage: the programs against the simulated board on a real USB
# stack, in a virtual machine (scripts/usb-vm-test.sh). ZERODE_SKIP_USB_VM=1 leaves it out.
if [ "${ZERODE_SKIP_USB_VM:-0}" != 1 ]; then
    "$root/scripts/usb-vm-test.sh"
fi

if [ "${ZERODE_SKIP_ASAN:-0}" != 1 ]; then
    # -O1 without debug information keeps the second build and its run short on a
    # small machine; the sanitizers' reports still name the functions.
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Sanitize "${launcher[@]}" \
          -DCMAKE_CXX_FLAGS_SANITIZE="-O1 $sanitize" \
          -DCMAKE_EXE_LINKER_FLAGS_SANITIZE="$sanitize" >/dev/null
    cmake --build "$root/build-asan" -j"$jobs"
    # Any report ends the process with an error; leaks inside Qt's and the
    # system's own libraries are suppressed by the file named below.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:strict_string_checks=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
    (cd "$root/build-asan" && ctest --output-on-failure -j"$jobs" --timeout 600)
    echo "Normal and sanitizer suites: $(( $(date +%s) - start )) s"
fi

# Fuzz smoke run: builds the libFuzzer targets (clang, build-fuzz/) and runs
# each for 10 seconds; a crash or broken invariant fails the run.
"$root/scripts/fuzz.sh" 10
echo "All suites and the fuzz smoke run: $(( $(date +%s) - start )) s"
