#!/bin/sh
# The Makefile's dependency step run by a user who is not root, with a
# package missing: it names the package and the apt-get command to run as
# root, installs nothing and stops with status 2. The step needs the
# Makefile alone; the user runs a copy of it in a directory of its own, since
# the checkout may lie where only its owner can read (root's home is 0700).
#   dependency_step_test.sh SOURCE_DIRECTORY
set -u
work=$(mktemp -d "${TMPDIR:-/tmp}/porthaul-dependency-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
makefile="$work/Makefile"
cp "$1/Makefile" "$makefile" && chmod 644 "$makefile" || exit 1
missing=porthaul-no-such-package
as_user=""
[ "$(id -u)" = 0 ] && as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
if [ -n "$as_user" ] && ! $as_user test -r "$makefile"; then
  echo "FAIL: the user cannot read $makefile: TMPDIR must be a directory others can enter" >&2
  exit 1
fi
(cd "$work" && $as_user env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -f "$makefile" build-deps \
  BUILD_PACKAGES="bash $missing" >"$work/out" 2>"$work/err")
status=$?
failures=0
[ "$status" -eq 2 ] || { echo "FAIL: status $status, not 2" >&2; failures=1; }
grep -q "^Missing packages: $missing\$" "$work/err" || { echo "FAIL: the package is not named" >&2; failures=1; }
grep -q "apt-get install $missing\$" "$work/err" || { echo "FAIL: no apt-get command" >&2; failures=1; }
grep -q "as root" "$work/err" || { echo "FAIL: root is not named" >&2; failures=1; }
cat "$work/err" >&2
exit $failures
