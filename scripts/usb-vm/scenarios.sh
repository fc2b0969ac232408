# The end-to-end scenarios, run by the test guest's init (busybox sh, as root).
# The board is zerode60-sim-gadget on dummy_hcd; the programs reach it through
# usbhid, hidraw and hidapi. Each scenario is checked from both sides: what the
# program printed or logged, and what the gadget board's record says it
# received. Prints one "ok"/"not ok" line per check; exits 1 if any failed.
# Everything the programs and the board wrote lands in /out.

out=/out
failed=0
serial=5A363001123456789ABCDEF00F1E2D3C # the demo board's USB serial number

ok() { echo "ok - $1"; }
not_ok() { echo "not ok - $1"; failed=$((failed + 1)); }
check() { # DESCRIPTION COMMAND...: one check line for COMMAND's success
    description="$1"
    shift
    if "$@"; then ok "$description"; else not_ok "$description"; fi
}
has() { grep -q -- "$2" "$1"; } # FILE PATTERN
count() { grep -c -- "$2" "$1"; } # FILE PATTERN
now_ms() { read -r up _ < /proc/uptime; echo "${up%.*}${up#*.}0"; } # to 10 ms
section() { read -r up _ < /proc/uptime; echo "# [$up s] $*"; }

run() { # NAME COMMAND...: runs COMMAND (for at most a minute), output in $out/NAME.out and .err, exit code in $code
    name="$1"
    shift
    timeout 60 "$@" > "$out/$name.out" 2> "$out/$name.err"
    code=$?
    echo "# $* -> exit code $code"
}

hidraw_node() { # present|absent: waits up to 10 s for a hidraw node to appear or go
    i=0
    while [ $i -lt 2000 ]; do
        set -- "$1" /sys/class/hidraw/hidraw*
        if [ -e "$2" ]; then [ "$1" = present ] && return 0; else [ "$1" = absent ] && return 0; fi
        usleep 5000
        i=$((i + 1))
    done
    return 1
}

# The gadget board and its record; mark/since give the record's lines since the mark.
gadget_start() { # NAME OPTIONS...
    record="$out/gadget-$1.txt"
    shift
    zerode60-sim-gadget "$@" > "$record" 2> "$record.err" &
    gadget=$!
    check "the board ($(basename "$record")) is enumerated by the host" hidraw_node present
}
gadget_stop() {
    kill "$gadget"
    wait "$gadget"
    check "the board is removed from the bus" hidraw_node absent
}
unplug() { kill -USR1 "$gadget"; check "unplugged: the hidraw node goes" hidraw_node absent; }
replug() { kill -USR2 "$gadget"; check "plugged in: the hidraw node comes" hidraw_node present; }
mark() { mark=$(wc -l < "$record"); }
since() { tail -n +$((mark + 1)) "$record" > "$out/since"; }
received() { since; has "$out/since" "$1"; } # PATTERN: the board received it since the mark
received_nothing() { since; ! grep -q ': 0x' "$out/since"; }

mkdir -p /tmp/work
cd /tmp/work || exit 1

section "zerode60-cli list, before, while and after the board is plugged in"
run list-none zerode60-cli list
check "list with no board exits 3" [ "$code" = 3 ]
check "list with no board says so" has "$out/list-none.err" "no Zerode60 board found."
gadget_start current
mark
run list zerode60-cli list
check "list exits 0" [ "$code" = 0 ]
check "list prints one line" [ "$(wc -l < "$out/list.out")" = 1 ]
check "list names the board and its hidraw node" has "$out/list.out" "^Zerode60	$serial	/dev/hidraw[0-9]*$"
check "the board received nothing from list" received_nothing

section "status --json"
mark
run status zerode60-cli status --json
check "status exits 0" [ "$code" = 0 ]
check "status reports the application's version" has "$out/status.out" '"bootLoaderMode":false.*"firmwareVersion":"0x0109"'
check "status reports the board's hidraw node" has "$out/status.out" '"path":"/dev/hidraw[0-9]*"'
check "status reports the board's product and serial" has "$out/status.out" "\"product\":\"Zerode60\",\"serial\":\"$serial\""
check "status reports the board's supply" has "$out/status.out" '"voltage":2[34]\.'
check "the board was identified" received "application: 0x01 device information"
check "the board was asked for its values" received "application: 0x81 read driver values"
check "the board was asked for its name" received "application: 0xC1 read name"
check "the board's stream was started" received "application: 0xA0 start the real-time stream"

section "get-settings, set-settings --save, unplug and replug, get-settings"
run get zerode60-cli get-settings /tmp/work/board.kss
check "get-settings exits 0" [ "$code" = 0 ]
check "get-settings writes the board's name" has /tmp/work/board.kss "^DriverName=Zerode60$"
sed -e 's/^TemperatureLimit=.*/TemperatureLimit=70/' -e 's/^DriverName=.*/DriverName=Rig board/' \
    -e 's/^StepMode=.*/StepMode=5/' /tmp/work/board.kss > /tmp/work/changed.kss
cp /tmp/work/board.kss /tmp/work/changed.kss "$out/"
mark
run set zerode60-cli set-settings /tmp/work/changed.kss --save
check "set-settings --save exits 0" [ "$code" = 0 ]
check "the board received the changed driver values" received "application: 0x80 write driver values: .*temperature limit 70,"
check "the board received the name" received 'application: 0xC0 set name: "Rig board"'
check "the board stored them" received 'application: 0x82 save driver values: name "Rig board"'
unplug
run list-gone zerode60-cli list
check "list after an unplug exits 3" [ "$code" = 3 ]
replug
run get-again zerode60-cli get-settings /tmp/work/again.kss
cp /tmp/work/again.kss "$out/"
check "get-settings after the replug exits 0" [ "$code" = 0 ]
check "the settings read after the replug are those set" cmp /tmp/work/changed.kss /tmp/work/again.kss

section "move, stop, speed, sleep, wake"
motion() { # COMMAND RECORD_PATTERN ARGUMENTS...: zerode60-cli COMMAND exits 0 and the board received PATTERN
    command="$1"
    pattern="$2"
    shift 2
    mark
    run "$command" zerode60-cli "$command" "$@"
    check "$command exits 0" [ "$code" = 0 ]
    check "the board received the $command" received "$pattern"
}
motion move "application: 0xB1 trajectory: to 2000," 2000
motion stop "application: 0xB2 stop"
motion speed "application: 0x90 step generator: period 9599, direction 1" 500
check "speed prints the speed the timer gives" has "$out/speed.out" "^Actual speed: 500$"
motion sleep "application: 0xA1 enable driver: asleep"
motion wake "application: 0xA1 enable driver: enabled"
gadget_stop

export ZERODE60_ALLOW_STAND_IN_FIRMWARE=1 # the update flashes the program's stand-in image into this rig's board

section "update --yes on a board with an older application"
gadget_start update --board outdated
mark
run update zerode60-cli -v update --yes
since
cp "$out/since" "$out/update-received.txt"
check "update exits 0" [ "$code" = 0 ]
check "update reports the new version" has "$out/update.out" "^Firmware updated from 0x0108 to 0x0109.$"
check "the application restarted into the boot loader" has "$out/since" "application: 0x02 restart"
check "the board came back in its boot loader" has "$out/since" "on the bus: boot loader 0x0103, application 0x0108 marked valid"
check "the six application sectors were erased" [ "$(count "$out/since" "boot loader: 0x03 erase: sector [2-7]$")" = 6 ]
for sector in 2 3 4 5 6 7; do
    check "all 128 blocks of sector $sector were programmed" [ "$(count "$out/since" "boot loader: 0x04 program: sector $sector block")" = 128 ]
    check "sector $sector was verified" sh -c "grep -q 'boot loader: 0x06 read the signature: sector $sector\$' $out/since && grep -q ' CRC $sector is OK.\$' $out/update.err"
done
check "the application was marked valid" has "$out/since" "boot loader: 0x05 mark the application valid"
check "the boot loader restarted into the application" has "$out/since" "boot loader: 0x02 restart"
check "the board came back in its new application" has "$out/since" "on the bus: application 0x0109$"
check "the board re-enumerated twice" [ "$(count "$out/since" "on the bus")" = 2 ]
check "the program followed it back" has "$out/since" "application: 0x01 device information"
gadget_stop

section "update --yes, the board unplugged in the middle of the upload"
gadget_start cut --board outdated --unplug-during-upload 300 --replug-after 1000
mark
run update-cut zerode60-cli -v update --yes
check "the update fails with exit code 1" [ "$code" = 1 ]
check "the update says why" has "$out/update-cut.err" "^zerode60-cli: firmware update failed: the board was lost during the upload; the board was not marked valid and starts in its boot loader (run update again).$"
check "the board lost power after 300 blocks" sh -c "[ \$(grep -c 'boot loader: 0x04 program' $record) = 300 ] && grep -A1 'sector 4 block 43\$' $record | grep -q 'off the bus'"
check "the board was never marked" sh -c "! grep -q '0x05 mark' $record"
hidraw_node present
mark
run after-cut zerode60-cli -v status --json
since
check "the next connection finds the boot loader with an invalid application" has "$out/after-cut.out" '"bootLoaderMode":true.*"signatureValid":false'
check "the next connection reports the corruption" has "$out/after-cut.err" "Device firmware corruption detected."
check "the board came back unmarked" has "$record" "on the bus: boot loader 0x0103, application 0x0109 not marked valid"
check "the board was identified in its boot loader and left alone" sh -c "grep -q 'boot loader: 0x01 device information' $out/since && ! grep -q 'boot loader: 0x0[345]' $out/since"
gadget_stop
unset ZERODE60_ALLOW_STAND_IN_FIRMWARE

section "the window (offscreen): connect, stream, Write values to driver, unplug and replug"
gadget_start window
mark
mkdir -p /tmp/window
mkdir -m 700 /tmp/runtime
(cd /tmp/window && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/runtime zerode60_window_rig 3 > "$out/window.out" 2> "$out/window.err") &
rig=$!
wait_line() { # PATTERN: up to 30 s for the window rig to print it, while it runs
    i=0
    while [ $i -lt 300 ] && kill -0 "$rig" 2> /dev/null && ! grep -qs -- "$1" "$out/window.out"; do
        usleep 100000
        i=$((i + 1))
    done
    grep -qs -- "$1" "$out/window.out"
}
check "the window connected and streamed" wait_line "^unplug the board now$"
check "the window showed at least half of the board's 50 samples a second" \
    sh -c "awk '/^streamed/ { exit !(\$2 * 1000 / \$6 >= 25) }' $out/window.out"
check "the board received the window's driver values, name and save" \
    [ "$(awk '$2 == "application:" && $3 ~ /^0x(80|C0|82)$/ { printf "%s ", $3 }' "$record")" = "0x80 0xC0 0x82 " ]
kill -USR1 "$gadget"
check "the window noticed the unplug" wait_line "^the board has left$"
hidraw_node absent
usleep 500000
mark
unplugged_at=$(now_ms)
kill -USR2 "$gadget"
hidraw_node present
node_after=$(( $(now_ms) - unplugged_at ))
wait "$rig"
rig_code=$?
check "the window rig exits 0" [ "$rig_code" = 0 ]
check "the window found the board again" has "$out/window.out" "^the board is back, streaming"
cp /tmp/window/log.txt "$out/window-log.txt"
since
# From the board's return to the window's first request: the kernel's
# enumeration, which the node's arrival measures, one enumeration period of the
# window (200 ms), and the window's own listing and opening of the board, which
# software emulation slows down.
reconnect_ms=$(awk '/on the bus/ { t = $1 } /0x01 device information/ && t { print int($1 - t); exit }' "$out/since")
allowance=100
grep -q 'zerode60.accel=tcg' /proc/cmdline && allowance=300
echo "# kernel enumeration ${node_after} ms, board back to first request ${reconnect_ms} ms"
check "the window reconnected within one enumeration period of the kernel's enumeration" \
    [ "${reconnect_ms:-99999}" -le $((node_after + 200 + allowance)) ]
log="$out/window-log.txt"
connect="Zerode60 device found. Serial: $serial,Trying to connect...,Connecting to: Zerode60 Serial: $serial...,Connected to: Zerode60 Serial: $serial,RX timer started.,"
steps='Zerode60 device found\. .*\|Trying to connect\.\.\.\|Connecting to: .*\|Connected to: .*\|RX timer started\.\|Zerode device disconnected!'
check "the window's log shows the connect sequence, the disconnect and the connect sequence again" \
    [ "$(sed -n "s/^[0-9. :]* \($steps\)\$/\1/p" "$log" | tr '\n' ',')" = "${connect}Zerode device disconnected!,${connect}" ]
check "the window's log shows no error" sh -c "! grep -i -E 'error|unexpected|could not' $log"
gadget_stop

echo "# $failed failed"
[ "$failed" = 0 ]
