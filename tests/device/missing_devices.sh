#!/usr/bin/env bash
# Runs quibbo.gpe under qemu-arm with devices missing or unusable and checks
# that it prints one line naming the device and the error, then changes to
# the console's menu directory and tries to start the menu.
#   tests/device/missing_devices.sh QUIBBO_GPE      (as root)
# The script moves itself into a private mount namespace (unshare -m, whose
# mounts never reach the rest of the machine) and mounts a tmpfs over /dev
# there, so the host's real /dev/mem and framebuffers are out of reach and only
# the stand-in files made here exist.
set -uo pipefail
gpe=$(realpath "$1")

# unshare without --fork keeps this process: afterwards its mount namespace
# differs from its parent's. Never mount anything otherwise.
if [ "${QUIBBO_STAND_IN_PID:-}" != "$$" ]; then
  QUIBBO_STAND_IN_PID=$$ exec unshare -m --propagation private "$0" "$@"
fi
if [ "$(readlink /proc/self/ns/mnt)" = "$(readlink /proc/$PPID/ns/mnt)" ]; then
  echo "missing devices: no private mount namespace; nothing mounted" >&2
  exit 1
fi
mount -t tmpfs -o size=1m,mode=755 quibbo-stand-ins /dev || exit 1
[ -e /dev/mem ] && { echo "missing devices: /dev/mem still visible" >&2; exit 1; }
mknod -m 666 /dev/null c 1 3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# Each case: the stand-ins to make, then the line the game must print.
setups=(
  "none"
  "fb"
  "fb memfifo"
  "fb memfile"
)
expected=(
  "quibbo: cannot open /dev/fb0: No such file or directory"
  "quibbo: cannot open /dev/mem: No such file or directory"
  "quibbo: cannot map the register block of /dev/mem: No such device"
  "quibbo: cannot read the screen information of /dev/fb0: "
)

for i in "${!setups[@]}"; do
  rm -f /dev/fb0 /dev/fb1 /dev/mem
  for item in ${setups[$i]}; do
    case "$item" in
      fb) truncate -s 153600 /dev/fb0 /dev/fb1 ;;  # plain files: no ioctl
      memfifo) mkfifo -m 600 /dev/mem ;;         # opens, cannot be mapped
      memfile) truncate -s 16M /dev/mem ;;       # maps, no framebuffer behind
    esac
  done
  run="$work/case$i"
  mkdir -p "$run"
  (cd "$run" && exec qemu-arm -strace -D "$run/calls" "$gpe" >"$run/out" 2>"$run/err")
  result=$?
  err=$(cat "$run/err")
  problem=""
  [ "$result" = 0 ] || problem="exit status $result"
  [ "$(wc -l <"$run/err")" = 1 ] || problem="$problem; not one line"
  case "$err" in "${expected[$i]}"*) ;; *) problem="$problem; wrong message" ;; esac
  grep -q 'chdir("/usr/gp2x")' "$run/calls" || problem="$problem; no chdir to the menu"
  grep -q 'execve("/usr/gp2x/gp2xmenu"' "$run/calls" || problem="$problem; no exec of the menu"
  if [ -n "$problem" ]; then
    echo "missing devices (${setups[$i]}): FAILED:${problem#;}"
    echo "  printed: $err"
    status=1
  else
    echo "missing devices (${setups[$i]}): $err"
  fi
done
exit $status
