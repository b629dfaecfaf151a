#!/usr/bin/env bash
# Takes the README's screenshot: the window under Xvfb showing a demo candidate's scores.
#
#   tools/demo-site/screenshot.sh [BUILD_DIR] [OUTPUT]    (defaults: build, docs/screenshot.png)
#
# The build must talk to the demo site on 127.0.0.1:8936 (the default QUORLITH_SITE_HOST). The
# test driver types the candidate and the captcha (the site is started with a fixed one) and
# presses the query button; the shot is cut to the window.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build}
out=${2:-docs/screenshot.png}
cmake --build "$build" --target quorlith quorlith_demo_site quorlith_window_driver

log=$(mktemp)
"$build/tools/demo-site/quorlith_demo_site" --port 8936 --fixed-captcha 4711 >"$log" 2>&1 &
site=$!
trap 'kill "$site" 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 100); do
    grep -q '^listening on' "$log" && break
    sleep 0.1
done

mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    report=$(mktemp)
    LD_PRELOAD="$2" QUORLITH_DRIVER_QUERY=16010100001,110101200001010011,4711 \
        "$1" >"$report" &
    client=$!
    sleep 5
    read -r x y < <(sed -n "s/^shown .* x=\([0-9-]*\) y=\([0-9-]*\)$/\1 \2/p" "$report") || {
        echo "screenshot: the window did not report where it was shown" >&2
        exit 1
    }
    import -window root -crop "624x449+$x+$y" +repage "$3"
    kill "$client" 2>/dev/null || true
    wait "$client" 2>/dev/null || true
    rm -f "$report"
' shot "$build/app/quorlith" "$build/tests/support/libquorlith_window_driver.so" "$out"
echo "screenshot: $out"
