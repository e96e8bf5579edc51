#!/usr/bin/env bash
# Runs COMMAND in a mount namespace of its own in which each installed folder (an absolute
# path the build was configured with, such as its installed data folder) shows the contents of
# a test's folder instead: bound over the folder where it exists, else made inside an overlay
# of its nearest existing parent, whose other entries stay as they are. Nothing outside the
# namespace changes. Status 77, with the reason, where no mount namespace can be made (it
# needs root).
#   in_fake_install.sh WORK INSTALLED=FAKE... -- COMMAND...
# WORK: an empty folder for the overlays' own files.
set -euo pipefail
if [ "${IN_FAKE_INSTALL_INSIDE:-}" != 1 ]; then
    if ! error=$(unshare --mount --propagation private true 2>&1); then
        echo "SKIPPED: a fake install needs a mount namespace of its own (root): unshare --mount: $error"
        exit 77
    fi
    IN_FAKE_INSTALL_INSIDE=1 exec unshare --mount --propagation private "$0" "$@"
fi
unset IN_FAKE_INSTALL_INSIDE
work=$1
shift
overlays=0
while [ "$1" != -- ]; do
    installed=${1%%=*} fake=${1#*=}
    shift
    case "$installed" in /?*) ;; *) echo "in_fake_install.sh: $installed is not an absolute path" >&2; exit 2 ;; esac
    if [ ! -d "$installed" ]; then
        parent=$(dirname "$installed")
        while [ ! -d "$parent" ]; do parent=$(dirname "$parent"); done
        [ "$parent" != / ] || { echo "in_fake_install.sh: no folder above $installed to overlay" >&2; exit 2; }
        overlays=$((overlays + 1))
        mkdir "$work/upper$overlays" "$work/work$overlays"
        mount -t overlay overlay -o "lowerdir=$parent,upperdir=$work/upper$overlays,workdir=$work/work$overlays" "$parent"
        mkdir -p "$installed"
    fi
    mount --bind "$fake" "$installed"
done
shift
exec "$@"
