# shellcheck shell=bash
# ARM programs started as this machine's own, through binfmt_misc and qemu-user-static, so that a
# root of ARM programs can be entered with chroot. Source it; needs root.
#
# binfmt_ready ARCH (arm64 or armhf): 0 when the kernel hands that architecture's programs to
# qemu; otherwise 1, with the reason in BINFMT_REASON. binfmt_misc is mounted where it is not.
# An entry already there is left as it is; a missing one is registered from qemu-user-static's
# line in /usr/lib/binfmt.d/, with the C flag added to its own (O, P, F): without C, a program is
# given the interpreter's credentials, not its own, so the ARM sudo, setuid root, would not
# become root. F opens the interpreter at registration, so it is found inside any chroot too.
# The entry stays registered afterwards: another test may be using it.
BINFMT_DIR=/proc/sys/fs/binfmt_misc
BINFMT_REASON=""

binfmt_ready() {
    local arch=$1 name conf line flags
    case "$arch" in
    arm64) name=qemu-aarch64 ;;
    armhf) name=qemu-arm ;;
    *) BINFMT_REASON="no binfmt_misc entry for $arch"; return 1 ;;
    esac
    if [ ! -e "$BINFMT_DIR/status" ]; then
        mount -t binfmt_misc binfmt_misc "$BINFMT_DIR" 2>/dev/null || {
            BINFMT_REASON="binfmt_misc cannot be mounted at $BINFMT_DIR"
            return 1
        }
    fi
    if [ "$(cat "$BINFMT_DIR/status")" != enabled ]; then
        BINFMT_REASON="binfmt_misc is disabled ($BINFMT_DIR/status)"
        return 1
    fi
    if [ ! -e "$BINFMT_DIR/$name" ]; then
        conf=/usr/lib/binfmt.d/$name.conf
        [ -r "$conf" ] || { BINFMT_REASON="no $conf (scripts/setup.sh test installs qemu-user-static)"; return 1; }
        line=$(grep -m 1 "^:$name:" "$conf") || { BINFMT_REASON="$conf has no line for $name"; return 1; }
        flags=${line##*:}
        [[ $flags == *C* ]] || line=${line%:*}:${flags}C
        # Two tests may register at once: the second finds the entry made.
        printf '%s' "$line" >"$BINFMT_DIR/register" 2>/dev/null || [ -e "$BINFMT_DIR/$name" ] || {
            BINFMT_REASON="binfmt_misc refused the entry of $conf"
            return 1
        }
    fi
    if ! grep -qx enabled "$BINFMT_DIR/$name"; then
        BINFMT_REASON="the binfmt_misc entry $name is disabled"
        return 1
    fi
    if ! grep -q '^flags: .*C' "$BINFMT_DIR/$name"; then
        BINFMT_REASON="the binfmt_misc entry $name has no C flag ($(grep '^flags:' "$BINFMT_DIR/$name")): sudo in an $arch root could not become root"
        return 1
    fi
    return 0
}
