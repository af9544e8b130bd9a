#!/bin/sh
# Runs a command with empty, writable /System/Applications and /Applications of its own, so
# that tests and pictures can put sample system apps where the program looks for them. The
# command runs in a private mount namespace whose root holds everything of the real one plus
# those two folders; the real root is left alone. Inside, CORVELLA_PRIVATE_APP_FOLDERS=1.
# Where user namespaces are not allowed, the command runs as it is, without that variable.
set -u
if ! unshare -rm true 2>/dev/null; then
    exec "$@"
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/corvella-root.XXXXXX") || exit 1
unshare -rm sh -c '
set -e
root=$1
workdir=$2
shift 2
mount -t tmpfs -o mode=755 corvella-root "$root"
for entry in /* /.[!.]*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    name=${entry#/}
    if [ -L "$entry" ]; then
        cp -P "$entry" "$root/$name"
    elif [ -d "$entry" ]; then
        mkdir "$root/$name"
        mount --rbind "$entry" "$root/$name"
    else
        : >"$root/$name"
        mount --bind "$entry" "$root/$name"
    fi
done
mkdir -p "$root/System/Applications" "$root/Applications"
export CORVELLA_PRIVATE_APP_FOLDERS=1
exec chroot "$root" sh -c "cd \"\$1\" && shift && exec \"\$@\"" sh "$workdir" "$@"
' sh "$root" "$PWD" "$@"
status=$?
rmdir "$root"
exit $status
