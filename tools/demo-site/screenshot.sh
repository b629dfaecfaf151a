#!/usr/bin/env bash
# Takes the README's screenshot: the window showing a demo candidate's scores at 125 %, with the
# find bar counting the grades A.
#
#   tools/demo-site/screenshot.sh [BUILD_DIR] [OUTPUT]    (defaults: build, docs/screenshot.png)
#
# The program itself runs under Xvfb against the demo site, started on a free port and pointed at
# with --site, and xdotool works it from the keyboard as a student would: the ticket number and
# the identity number of 林晓, the captcha (the site is started with --fixed-captcha, so that the
# script knows the digits the picture shows), 查询 pressed with Space, Ctrl++ twice (the zoom
# steps 100 % -> 110 % -> 125 %), Ctrl+F and "A" typed into the find bar. The window alone is
# captured once the count has had time to show. OUTPUT is replaced only when every step worked:
# the script stops with a message when the window does not come up, the query does not reach the
# site, or the site rejects it (a box titled ERROR).
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build}
out=${2:-docs/screenshot.png}

# xdotool, Xvfb and ImageMagick's import are in its list.
scripts/install-deps
cmake --build "$build" --target quorlith quorlith_demo_site

scratch=$(mktemp -d)
# The zoom it steps to is kept between runs: in a settings folder of its own, not the user's.
export XDG_CONFIG_HOME=$scratch/config
site_log=$scratch/site.log
"$build/tools/demo-site/quorlith_demo_site" --port 0 --fixed-captcha 4711 >"$site_log" 2>&1 &
site=$!
trap 'kill "$site" 2>/dev/null || true; wait "$site" 2>/dev/null || true; rm -rf "$scratch"' EXIT
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$site_log")
    [ -n "$port" ] && break
    sleep 0.1
done
if [ -z "$port" ]; then
    cat "$site_log" >&2
    echo "screenshot: the demo site did not start" >&2
    exit 1
fi

# Run under xvfb-run with the display it found: the program, the site's port, the site's log and
# the picture to write.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    client=$1 port=$2 site_log=$3 shot=$4
    fail() {
        echo "screenshot: $*" >&2
        exit 1
    }
    "$client" --site "127.0.0.1:$port" &
    pid=$!
    trap "kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true" EXIT

    # The window comes up once the captcha has arrived (at most ten seconds).
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Quorlith\$" | sed -n 1p) ||
        fail "the window did not come up"
    xdotool windowfocus --sync "$window"
    sleep 1

    # The cursor starts in 准考证号; Tab goes on to 身份证号, then to 查询 and to 验证码.
    xdotool type --delay 40 16010100001
    xdotool key Tab
    xdotool type --delay 40 110101200001010010
    xdotool key Tab Tab
    xdotool type --delay 40 4711
    xdotool key shift+Tab space

    for _ in $(seq 100); do
        grep -q "^query 1:" "$site_log" && break
        sleep 0.1
    done
    grep -q "^query 1:" "$site_log" || fail "the query did not reach the demo site"
    sleep 2
    if xdotool search --onlyvisible --name "^ERROR\$" >/dev/null; then
        fail "the site rejected the query (a box titled ERROR came up)"
    fi

    xdotool key ctrl+plus
    sleep 0.5
    xdotool key ctrl+plus
    sleep 0.5
    xdotool key ctrl+f
    sleep 0.5
    xdotool type A
    sleep 1.5
    import -window "$window" "$shot"
' shot "$build/app/quorlith" "$port" "$site_log" "$scratch/shot.png"

mkdir -p "$(dirname "$out")"
mv "$scratch/shot.png" "$out"
echo "screenshot: $out"
