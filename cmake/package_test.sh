#!/usr/bin/env bash
# The Debian package of a build, made by cpack and looked at as a user's
# machine would get it: the files it installs, its control fields (Depends
# from dpkg-shlibdeps), and the installed tools run from the unpacked tree.
#
#   package_test.sh BUILD_DIR VERSION SCRATCH GUIDE
#
# BUILD_DIR is a configured and built tree (its CPackConfig.cmake is used);
# SCRATCH is emptied and holds the package and the unpacked tree; GUIDE is
# docs/deploying.md, whose block after "<!-- package-depends -->" must name
# the same packages as the package's Depends, or "-" to skip that check.
# Exits 0 when every check passes; each failure is printed.
set -euo pipefail

build=$1 version=$2 scratch=$3 guide=$4
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf -- "$scratch"
mkdir -p -- "$scratch"
cpack --config "$build/CPackConfig.cmake" -B "$scratch" > "$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }

deb="$scratch/vantor_${version}_amd64.deb"
[ -f "$deb" ] || { ls -l "$scratch" >&2; echo "FAIL: no $deb" >&2; exit 1; }

# ---- control fields ----
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vantor ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
echo "Depends: $depends"
# Each name must be a whole entry of the list, with or without a version.
for pkg in libc6 libgcc-s1 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libplist3 libcurl4 \
           openssl libplist-utils binutils; do
  printf '%s\n' "$depends" | tr ',' '\n' | sed -e 's/^ *//' -e 's/ *(.*//' | grep -qxF -- "$pkg" ||
    fail "Depends does not name $pkg"
done
# What the guide tells a user's machine to have: the same package names
# (the versions are those of the build the guide was written from).
names() { tr ',' '\n' | sed -e 's/^ *//' -e 's/ *(.*//' -e '/^$/d' | sort -u; }
if [ "$guide" != - ]; then
  documented=$(awk '/<!-- package-depends -->/ {on=1; next} on && /^```/ {if (++fence == 2) exit; next}
                    on && fence == 1 {printf "%s,", $0}' "$guide")
  [ -n "$documented" ] || fail "no package-depends block in $guide"
  if [ "$(printf '%s' "$documented" | names)" != "$(printf '%s' "$depends" | names)" ]; then
    fail "$guide names other packages than Depends: $(diff <(printf '%s' "$documented" | names) \
          <(printf '%s' "$depends" | names) | grep '^[<>]' | tr '\n' ' ')"
  fi
fi
# The bootstrapper's libcrypto is linked in: no libssl3 of its own.
printf '%s\n' "$depends" | grep -q 'libssl' && fail "Depends names libssl: $depends"

# ---- files ----
dpkg-deb -c "$deb" > "$scratch/contents.txt"
listed() { awk '{print $1, $NF}' "$scratch/contents.txt"; }
expect() {  # mode path
  listed | grep -qxF -- "$1 ./$2" || fail "not in the package as $1: /$2"
}
expect -rwxr-xr-x usr/bin/vantor-sign-installer
expect -rwxr-xr-x usr/bin/vantor-make-bundle
expect -rwxr-xr-x usr/libexec/vantor/verify-installer
expect -rwxr-xr-x usr/libexec/vantor/launcher
expect -rw-r--r-- usr/libexec/vantor/libvantor-launcher-alert.so
expect -rw-r--r-- usr/include/vantor/ObjectRuntime.h
expect -rw-r--r-- usr/share/doc/vantor/README.md
expect -rw-r--r-- usr/share/doc/vantor/deploying.md
expect -rw-r--r-- usr/share/doc/vantor/launcher.md
expect -rw-r--r-- usr/share/doc/vantor/images/progress-window.png
# Only /usr, and nothing of the tests, the demo or the demo keys.
listed | awk '{print $2}' | grep -vE '^\./(usr(/.*)?)?$' && fail "files outside /usr (above)"
listed | grep -iE 'bootstrapper$|_test|gtest|demo-pki|DEMO-KEYS|vantor-demo|sample|probe' &&
  fail "test, demo or bootstrapper files in the package (above)"

# ---- the unpacked tree works ----
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
bin="$root/usr/bin" libexec="$root/usr/libexec/vantor"

# Stripped, and the launcher keeps the copy of its alert part (a section
# that is not loaded, which strip must leave alone).
for f in "$libexec/launcher" "$libexec/verify-installer" "$libexec/libvantor-launcher-alert.so"; do
  readelf -S "$f" | grep -q '\.debug_info' && fail "$f is not stripped"
done
readelf -S -W "$libexec/launcher" | grep -q '\.vantor_launcher_alert' ||
  fail "the installed launcher lost the copy of its alert part"

# The launcher alone, on a machine without a runtime: the alert (standard
# error without a display) and status 4.
mkdir -p "$scratch/alone"
cp "$libexec/launcher" "$scratch/alone/Sample"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$scratch/alone/Sample" > /dev/null 2> "$scratch/alert.txt" || status=$?
[ "$status" -eq 4 ] || fail "launcher ended with $status, not 4"
grep -q 'Brenmoor Vantor' "$scratch/alert.txt" || fail "no alert from the launcher: $(cat "$scratch/alert.txt")"

# The installed sign-installer finds the verifier installed with it (no
# --build) and answers for a pair of files; a bad signature is refused.
served="$build/sample-runtime/served/vantor/3/nai/macos10.9/x86"
if [ -f "$served/installer.p7" ]; then
  "$bin/vantor-sign-installer" --verify "$served/installer" "$served/installer.p7" > "$scratch/verify.txt" 2>&1 ||
    fail "installed vantor-sign-installer --verify refused the build's signed installer: $(cat "$scratch/verify.txt")"
  grep -q "installed verifier $libexec/verify-installer" "$scratch/verify.txt" ||
    fail "installed vantor-sign-installer did not use the installed verifier: $(cat "$scratch/verify.txt")"
  printf 'not the installer\n' > "$scratch/other"
  "$bin/vantor-sign-installer" --verify "$scratch/other" "$served/installer.p7" > /dev/null 2>&1 &&
    fail "installed vantor-sign-installer --verify accepted a signature over other bytes"
else
  echo "note: $served has no signed installer (built without the sample runtime): --verify not run"
fi
# The demo keys are not installed, so --demo says where they are.
status=0
"$bin/vantor-sign-installer" --demo "$scratch/other" "$scratch/other.p7" > /dev/null 2> "$scratch/demo.txt" || status=$?
[ "$status" -eq 1 ] && grep -q 'not installed' "$scratch/demo.txt" ||
  fail "installed vantor-sign-installer --demo: status $status, $(cat "$scratch/demo.txt")"
[ -e "$scratch/other.p7" ] && fail "installed vantor-sign-installer --demo wrote a signature"

# The installed make-bundle assembles a bundle from the build's program.
if [ -x "$build/bootstrapper/bootstrapper" ]; then
  mkdir -p "$scratch/Sample" "$scratch/out"
  printf 'payload\n' > "$scratch/Sample/file"
  "$bin/vantor-make-bundle" --bootstrapper "$build/bootstrapper/bootstrapper" --package "$scratch/Sample" \
    --output "$scratch/out" --demo > /dev/null 2> "$scratch/bundle.txt" ||
    fail "installed vantor-make-bundle failed: $(cat "$scratch/bundle.txt")"
  cmp -s "$build/bootstrapper/bootstrapper" "$scratch/out/Install Sample.app/Contents/MacOS/Install Sample" ||
    fail "installed vantor-make-bundle did not copy the bootstrapper"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed; package contents:" >&2
  cat "$scratch/contents.txt" >&2
  exit 1
fi
echo "package_test: $deb passes"
