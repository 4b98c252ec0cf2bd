#!/bin/sh
# The Makefile's dependency step run by a user who is not root, with a
# package missing: it names the package and the apt-get command to run as
# root, installs nothing and stops with status 2.
#   dependency_step_test.sh SOURCE_DIRECTORY
set -u
makefile=$(cd "$1" && pwd)/Makefile
work=$(mktemp -d "${TMPDIR:-/tmp}/porthaul-dependency-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
missing=porthaul-no-such-package
as_user=""
[ "$(id -u)" = 0 ] && as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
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
