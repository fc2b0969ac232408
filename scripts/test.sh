#!/usr/bin/env bash
# Installs, builds and runs everything the project checks:
#   1. the normal build in build/ and its suite (CTest);
#   2. the end-to-end stage on a real USB stack in a virtual machine
#      (scripts/usb-vm-test.sh), ZERODE_SKIP_USB_VM=1 leaves it out;
#   3. the suite again in an AddressSanitizer + UndefinedBehaviorSanitizer
#      build in build-asan/, where any sanitizer report fails its test,
#      ZERODE_SKIP_ASAN=1 leaves it out;
#   4. a fuzz smoke run (scripts/fuzz.sh).
# The virtual machine runs on one processor, so the sanitizer build runs beside
# it, at a lower priority so that the guest's timing is not disturbed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
start=$(date +%s)
elapsed() { echo "$(( $(date +%s) - start )) s"; }
usb_vm=1; [ "${ZERODE_SKIP_USB_VM:-0}" = 1 ] && usb_vm=0
asan=1; [ "${ZERODE_SKIP_ASAN:-0}" = 1 ] && asan=0

# What the build needs comes first. The packages of the later stages (clang,
# QEMU), then the virtual machine's kernel, download and install in the
# background while the program builds and its suite runs.
"$root/scripts/install-deps.sh"
logs="$(mktemp -d)"
# A failing stage ends the run: the stages still running in the background end with it.
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$logs"' EXIT
groups=(fuzz); [ $usb_vm = 1 ] && groups+=(usb-vm)
(
    "$root/scripts/install-deps.sh" "${groups[@]}"
    if [ $usb_vm = 1 ]; then "$root/scripts/usb-vm-test.sh" --fetch-kernel; fi
) >"$logs/later-stages" 2>&1 & later_stages=$!
echo "Installed: $(elapsed)"

"$root/scripts/build.sh"
echo "Normal build: $(elapsed)"
(cd "$root/build" && ctest --output-on-failure -j"$jobs" --timeout 300)
echo "Normal suite: $(elapsed)"

wait "$later_stages" || { cat "$logs/later-stages" >&2; exit 1; }
echo "Later stages' packages: $(elapsed)"
if [ $usb_vm = 1 ]; then
    "$root/scripts/usb-vm-test.sh" >"$logs/usb-vm" 2>&1 & vm=$!
fi
if [ $asan = 1 ]; then
    # -O1 without debug information keeps the second build and its run short on a
    # small machine; the sanitizers' reports still name the functions. The
    # benchmarks are not built: nothing runs them there. The libraries compile
    # as combined units; the normal build has already compiled each file alone.
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Sanitize "${launcher[@]}" \
          -DCMAKE_CXX_FLAGS_SANITIZE="-O1 $sanitize" -DZERODE_BENCH=OFF -DZERODE_UNITY_LIBRARIES=ON \
          -DCMAKE_EXE_LINKER_FLAGS_SANITIZE="$sanitize" >/dev/null
    nice -n 10 cmake --build "$root/build-asan" -j"$jobs"
    echo "Sanitizer build: $(elapsed)"
fi
if [ $usb_vm = 1 ]; then
    status=0
    wait "$vm" || status=$?
    cat "$logs/usb-vm"
    [ $status = 0 ] || exit $status
    echo "USB stage: $(elapsed)"
fi
if [ $asan = 1 ]; then
    # Any report ends the process with an error; leaks inside Qt's and the
    # system's own libraries are suppressed by the file named below.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:strict_string_checks=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
    (cd "$root/build-asan" && ctest --output-on-failure -j"$jobs" --timeout 600)
    echo "Sanitizer suite: $(elapsed)"
fi

# Fuzz smoke run: builds the libFuzzer targets (clang, build-fuzz/) and runs
# each for 10 seconds; a crash or broken invariant fails the run.
"$root/scripts/fuzz.sh" 10
echo "All stages: $(elapsed)"
