# shellcheck shell=bash
# Shared by screens.sh and smoke32.sh (sourced): a virtual display of its own, windows found
# by name, and what a screenshot shows.

# Starts Xvfb on a free display and exports DISPLAY; sets xvfb (its pid) and xvfb_log. The
# display is PESTOVAN_SCREEN_DISPLAY (a number) when set, which must then be free; otherwise
# the first free one from :87 up.
start_xvfb() {
    local candidates
    if [ -n "${PESTOVAN_SCREEN_DISPLAY:-}" ]; then
        candidates="${PESTOVAN_SCREEN_DISPLAY#:}"
    else
        candidates="$(seq 87 120)"
    fi
    xvfb_log="$(mktemp)"
    local n
    for n in $candidates; do
        if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then
            echo "display :$n is taken (by another X server: /tmp/.X$n-lock or" \
                "/tmp/.X11-unix/X$n exists)" >&2
            continue
        fi
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$xvfb_log" 2>&1 &
        xvfb=$!
        local _
        for _ in $(seq 50); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            kill -0 "$xvfb" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$xvfb" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
            export DISPLAY=":$n"
            return 0
        fi
        echo "Xvfb could not start on display :$n:" >&2
        sed 's/^/    /' "$xvfb_log" >&2
        xvfb=""
    done
    echo "no free X display for Xvfb (PESTOVAN_SCREEN_DISPLAY chooses one)" >&2
    return 1
}

# The id of the first window whose name matches $1, waiting up to $2 seconds for it.
wait_for_window() {
    local id=""
    local _
    for _ in $(seq "$2"); do
        id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)"
        [ -n "$id" ] && break
        sleep 1
    done
    echo "$id"
}

# Whether window $1 is still there.
window_exists() {
    xdotool getwindowname "$1" >/dev/null 2>&1
}

# The number of pixels in the rectangle $2 (WxH+X+Y) of image $1 that are far from the
# rectangle's most common colour: 0 for an empty text box, dozens for a word in it.
ink_pixels() {
    local background
    background="$(convert "$1" -crop "$2" +repage -format '%c' histogram:info:- \
        | sort -rn | head -n 1 | grep -o '#[0-9A-Fa-f]\{6\}')"
    convert "$1" -crop "$2" +repage -fuzz 40% -fill white -opaque "$background" \
        -fuzz 0 -fill black +opaque white -colorspace Gray \
        -format '%[fx:round(w*h*(1-mean))]' info:
}

# Fails when either line edit of the main window in screenshot $1 shows no text. The boxes'
# places are those of the form, inside the middle panel that starts 81 pixels down; their
# frames are left out.
check_line_edits() {
    local shot="$1"
    local failed=0
    local name_rect name rect count
    for name_rect in "Açıklama:313x18+196+133" "Evrak No:105x18+196+163"; do
        name="${name_rect%%:*}"
        rect="${name_rect#*:}"
        count="$(ink_pixels "$shot" "$rect")"
        if [ "$count" -lt 30 ]; then
            echo "FAIL: the $name box shows no text in $shot ($count pixels differ from its background)" >&2
            failed=1
        else
            echo "The $name box shows its text ($count pixels of ink)."
        fi
    done
    return $failed
}
