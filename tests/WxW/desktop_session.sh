#!/usr/bin/env bash
# desktop_session.sh [--no-glx] COMMAND...: runs COMMAND on an X display of its own.
# Xvfb picks a free display number (1280x1024x24, no TCP, GLX on unless --no-glx),
# GTK draws on it through X11 with Mesa's software renderer, and a D-Bus session
# carries GTK's accessibility bus. No window manager runs. Xvfb is stopped by its
# process id; the script exits with COMMAND's status.
set -uo pipefail

glx=(+extension GLX)
if [ "${1:-}" = "--no-glx" ]; then
    glx=(-extension GLX)
    shift
fi
if [ $# -eq 0 ]; then
    echo "usage: desktop_session.sh [--no-glx] COMMAND..." >&2
    exit 2
fi

# The drivers need an interpreter that can read the accessibility tree; a developer's
# PATH may put another one first.
for candidate in $(type -ap python3) /usr/bin/python3; do
    if "$candidate" -c "import pyatspi" 2>/dev/null; then
        export DESKTOP_PYTHON=$candidate
        break
    fi
done

scratch=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp "${glx[@]}" 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
stop_xvfb() {
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    rm -rf "$scratch"
}
trap stop_xvfb EXIT

for _ in $(seq 1 500); do
    [ -s "$scratch/display" ] && break
    if ! kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$scratch/xvfb.log" >&2
        exit 1
    fi
    sleep 0.01
done
if [ ! -s "$scratch/display" ]; then
    echo "Xvfb gave no display number" >&2
    exit 1
fi

export DISPLAY=":$(head -n1 "$scratch/display")"
export GDK_BACKEND=x11
export LIBGL_ALWAYS_SOFTWARE=1
export NO_AT_BRIDGE=0
export GTK_A11Y=atspi
dbus-run-session -- "$@"
