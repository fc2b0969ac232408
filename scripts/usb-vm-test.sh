#!/usr/bin/env bash
# End-to-end runs on a real USB stack. Boots Debian's own kernel under QEMU
# (KVM when it can run a guest here, software emulation otherwise) with a
# small initramfs: busybox, the USB modules, zerode60-cli, the window rig and
# the simulated board as a USB HID gadget on dummy_hcd, so that the kernel's
# usbhid/hidraw and hidapi see a real USB board. The scenarios of
# scripts/usb-vm/scenarios.sh run inside the guest; their transcript, the
# programs' output and the gadget board's records come back in build-vm/out/.
# Exits non-zero when a scenario fails or the guest does not boot or finish in time.
# ZERODE_VM_ACCEL=kvm|tcg forces the accelerator. With --fetch-kernel it only
# fetches and unpacks the kernel (scripts/test.sh does that during its build).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
vm="$root/build-vm"
start=$(date +%s)

"$root/scripts/install-deps.sh" usb-vm

# Debian's kernel, unpacked (not installed) into build-vm/ and kept for the next run.
mkdir -p "$vm"
kernel_image() { apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p'; }
image="$(kernel_image)"
[ -n "$image" ] || { apt-get update -q >/dev/null; image="$(kernel_image)"; }
kernel="$vm/$image"
release="${image#linux-image-}"
fetch_kernel() {
    [ -f "$kernel/vmlinux" ] && return 0
    rm -rf "$kernel" "$kernel.tmp" "$vm"/linux-image-*.deb
    (cd "$vm" && apt-get download -q "$image" >/dev/null 2>&1) || { apt-get update -q >/dev/null; (cd "$vm" && apt-get download -q "$image"); }
    dpkg-deb -x "$vm/$image"_*.deb "$kernel.tmp"
    rm -f "$vm/$image"_*.deb
    # The compressed kernel holds an xz stream; booted uncompressed (PVH entry)
    # it skips a decompression that takes seconds under software emulation.
    bz="$kernel.tmp/boot/vmlinuz-$release"
    offset=$(LC_ALL=C grep -m1 -obUaP '\xFD7zXZ\x00' "$bz" | LC_ALL=C sed -n '1s/:.*//p')
    tail -c +$((offset + 1)) "$bz" > "$kernel.tmp/vmlinux.xz"
    xz -dc --single-stream "$kernel.tmp/vmlinux.xz" > "$kernel.tmp/vmlinux"
    rm "$kernel.tmp/vmlinux.xz"
    mv "$kernel.tmp" "$kernel"
}
fetch_kernel
[ "${1:-}" = --fetch-kernel ] && exit 0

# The three programs, from the normal build folder.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
[ -f "$root/build/CMakeCache.txt" ] || cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target zerode60-cli zerode60_window_rig zerode60-sim-gadget >/dev/null
programs=("$root/build/run/zerode60-cli" "$root/build/app/zerode60_window_rig" "$root/build/sim/zerode60-sim-gadget")

# The initramfs.
rootfs="$vm/rootfs"
rm -rf "$rootfs"
mkdir -p "$rootfs"/{bin,usr/bin,lib/modules,proc,sys,dev,tmp,out,etc}
cp /bin/busybox "$rootfs/bin/busybox"
# In load order: nothing loads modules on demand without udev. The first
# group carries the output share (9p over virtio), the second the USB stack
# with the gadget's controller and the host's HID drivers.
modules=(virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci netfs fscache 9pnet 9pnet_virtio 9p
         usb-common usbcore udc-core dummy_hcd configfs libcomposite usb_f_hid hid usbhid hid-generic)
for m in "${modules[@]}"; do
    file="$(find "$kernel/lib/modules/$release" -name "$m.ko" -print -quit)"
    [ -n "$file" ] || { echo "usb-vm-test: module $m missing from $image" >&2; exit 1; }
    cp "$file" "$rootfs/lib/modules/"
done
printf '%s\n' "${modules[@]}" > "$rootfs/etc/modules"
copy_with_libraries() { # FILE TARGET: FILE (stripped) and the shared libraries it needs, at their own paths
    strip -o "$rootfs$2" "$1"
    ldd "$1" | grep -o '/[^ ]*' | while read -r lib; do
        [ -e "$rootfs$lib" ] || { mkdir -p "$rootfs$(dirname "$lib")"; cp -L "$lib" "$rootfs$lib"; }
    done
}
for p in "${programs[@]}"; do
    copy_with_libraries "$p" "/usr/bin/$(basename "$p")"
done
# The window runs on Qt's offscreen platform.
plugin="$(find /usr/lib -path '*qt5/plugins/platforms/libqoffscreen.so' -print -quit)"
mkdir -p "$rootfs$(dirname "$plugin")"
copy_with_libraries "$plugin" "$plugin"
cp "$root/scripts/usb-vm/init" "$rootfs/init"
cp "$root/scripts/usb-vm/scenarios.sh" "$rootfs/scenarios.sh"
(cd "$rootfs" && find . | cpio -o -H newc --quiet) > "$vm/initramfs.cpio"

# KVM when /dev/kvm is usable and the processor offers virtualisation;
# a guest that does not reach its init in time is tried again without it.
accel="${ZERODE_VM_ACCEL:-}"
if [ -z "$accel" ]; then
    accel=tcg
    [ -r /dev/kvm ] && [ -w /dev/kvm ] && grep -qE '^flags.* (vmx|svm)( |$)' /proc/cpuinfo && accel=kvm
fi

boot() { # ACCEL BOOT_LIMIT_S RUN_LIMIT_S: 0 passed, 1 failed, 2 no boot
    local accel="$1" boot_limit="$2" run_limit="$3" cpu=max
    [ "$accel" = kvm ] && cpu=host
    rm -rf "$vm/out" && mkdir -p "$vm/out"
    qemu-system-x86_64 -accel "$accel" -cpu "$cpu" -smp 1 -m 1024 -nodefaults -no-user-config -display none \
        -no-reboot -serial "file:$vm/console.log" \
        -kernel "$kernel/vmlinux" -initrd "$vm/initramfs.cpio" -append "console=ttyS0 quiet panic=-1 zerode60.accel=$accel" \
        -virtfs "local,path=$vm/out,mount_tag=out,security_model=none,id=out" &
    local qemu=$! waited=0
    while kill -0 "$qemu" 2>/dev/null; do
        if [ ! -e "$vm/out/booted" ] && [ "$waited" -ge "$boot_limit" ]; then
            kill "$qemu"; wait "$qemu" || true
            echo "usb-vm-test: the $accel guest did not reach its init within $boot_limit s." >&2
            return 2
        fi
        if [ "$waited" -ge "$run_limit" ]; then
            kill "$qemu"; wait "$qemu" || true
            echo "usb-vm-test: the $accel guest did not finish within $run_limit s." >&2
            return 1
        fi
        sleep 1
        waited=$((waited + 1))
    done
    wait "$qemu" || true
    if [ ! -e "$vm/out/booted" ]; then
        echo "usb-vm-test: the $accel guest ended before its init ran." >&2
        return 2
    fi
    [ "$(cat "$vm/out/result" 2>/dev/null)" = 0 ]
}

echo "usb-vm-test: prepared in $(( $(date +%s) - start )) s; booting $image under QEMU ($accel)"
guest_start=$(date +%s)
status=0
if [ "$accel" = kvm ]; then
    boot kvm 20 180 || status=$?
    if [ "$status" = 2 ]; then
        accel=tcg
        echo "usb-vm-test: falling back to software emulation"
        guest_start=$(date +%s)
        status=0
        boot tcg 120 300 || status=$?
    fi
else
    boot tcg 120 300 || status=$?
fi
cat "$vm/out/scenarios.log" 2>/dev/null || true
echo "usb-vm-test: guest ($accel) ran for $(( $(date +%s) - guest_start )) s; the whole stage took $(( $(date +%s) - start )) s"
if [ "$status" != 0 ]; then
    echo "usb-vm-test: FAILED; the guest's console (build-vm/console.log) ends:" >&2
    tail -n 30 "$vm/console.log" >&2 || true
    exit 1
fi
echo "usb-vm-test: all scenarios passed (records and outputs in build-vm/out/)"
