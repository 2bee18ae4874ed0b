#!/usr/bin/env bash
# What loading the GUI module costs a run, and what of it the event loop
# costs: the figures behind the choice of Qt Core's event loop for the
# download path (docs/platform-layers.md).
#
# It times, without a display, in a bundle made by tools/make-bundle on this
# machine (no runtime installed, so no hand-over):
#   no module   "-silent": ends with 10 before any download, the module never
#               loaded
#   module      "-silent -allowDownload": the module loaded, the console
#               application made, a download started, failed at once (the
#               demo build's server name does not resolve outside the
#               emulated Mac) and reported (11)
# and a bare program that dlopens only libraries: libcurl alone, Qt Core with
# libcurl, Qt Widgets with libcurl. Each: the median of the runs' wall time
# (GNU time's own start included, the same for every row) and the highest
# peak resident memory (RSS).
#
# Usage: bench/gui-module.sh [build dir] [runs]   (defaults build/default, 20)
# Exits 2 when the bootstrapper is not built or a tool is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/default}" 2>/dev/null && pwd) ||
  { echo "gui-module.sh: no build folder ${1:-$here/build/default}" >&2; exit 2; }
runs=${2:-20}
bootstrapper="$build/bootstrapper/bootstrapper"
[ -x "$bootstrapper" ] || { echo "gui-module.sh: $bootstrapper is missing" >&2; exit 2; }
for tool in cc python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "gui-module.sh: $tool is missing" >&2; exit 2; }
done
[ ! -e "/Library/Frameworks/Brenmoor Vantor.framework" ] ||
  { echo "gui-module.sh: a runtime is installed here; the runs would hand over" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/packages/Sample"
echo "the application's files" > "$scratch/packages/Sample/payload.txt"
"$here/tools/make-bundle" --demo --bootstrapper "$bootstrapper" --package "$scratch/packages/Sample" \
  --output "$scratch" >/dev/null
exe="$scratch/Install Sample.app/Contents/MacOS/Install Sample"
cat > "$scratch/dlopen.c" <<'C'
#include <dlfcn.h>
#include <stdio.h>
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (!dlopen(argv[i], RTLD_NOW)) { fprintf(stderr, "%s\n", dlerror()); return 1; }
  return 0;
}
C
cc -O2 -o "$scratch/dlopen" "$scratch/dlopen.c"

python3 - "$runs" "$exe" "$scratch/dlopen" <<'PY'
import os, statistics, subprocess, sys, time
runs, exe, dl = int(sys.argv[1]), sys.argv[2], sys.argv[3]
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
def measure(argv, codes):
    # GNU time reports the peak of the program itself (a child forked from
    # here would count this interpreter's memory until its exec).
    times, peak = [], 0
    for _ in range(runs):
        start = time.perf_counter()
        p = subprocess.run(["/usr/bin/time", "-f", "%M %x", *argv], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        times.append(time.perf_counter() - start)
        kib, code = p.stderr.strip().splitlines()[-1].split()
        peak = max(peak, int(kib))
        if int(code) not in codes:
            sys.exit(f"gui-module.sh: {argv} ended with {code}")
    return statistics.median(times) * 1000, peak / 1024
rows = [
    ("bootstrapper, no module (ends 10)", [exe, "-silent"], (10,)),
    ("bootstrapper, module loaded (ends 11)", [exe, "-silent", "-allowDownload"], (11,)),
    ("dlopen libcurl", [dl, "libcurl.so.4"], (0,)),
    ("dlopen Qt Core + libcurl", [dl, "libQt6Core.so.6", "libcurl.so.4"], (0,)),
    ("dlopen Qt Widgets + libcurl", [dl, "libQt6Widgets.so.6", "libcurl.so.4"], (0,)),
]
results = {}
print(f"{runs} runs each, no display; median wall time, highest peak RSS")
for label, argv, codes in rows:
    ms, mib = measure(argv, codes)
    results[label] = (ms, mib)
    print(f"  {label:40} {ms:7.1f} ms {mib:7.1f} MiB")
base = results["bootstrapper, no module (ends 10)"]
loaded = results["bootstrapper, module loaded (ends 11)"]
def diff(a, b):
    return [x - y for x, y in zip(results[a], results[b])]
core = diff("dlopen Qt Core + libcurl", "dlopen libcurl")
widgets = diff("dlopen Qt Widgets + libcurl", "dlopen Qt Core + libcurl")
print(f"the module adds {loaded[0] - base[0]:.1f} ms and {loaded[1] - base[1]:.1f} MiB to a run; of that,")
print(f"  Qt Core (what an event loop of the core's own could save): {core[0]:.1f} ms, {core[1]:.1f} MiB")
print(f"  Qt Widgets and Gui (unused without a display):            {widgets[0]:.1f} ms, {widgets[1]:.1f} MiB")
PY
