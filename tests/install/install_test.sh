#!/bin/sh
# `make install` into a temporary DESTDIR and `make uninstall` out of it:
# the file list, stripped programs that keep their Settings section, manual
# pages the man viewer renders without a warning, the installed porthaul
# handing its children a PATH on which the installed DSZ is found, and an
# empty DESTDIR afterwards.
#   install_test.sh SOURCE_DIRECTORY BUILD_DIRECTORY
set -u
source_directory=$1
build_directory=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/porthaul-install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
destination="$work/root"
mkdir "$destination"
prefix=/usr/local
installed="$destination$prefix"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

run_make() {
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -C "$source_directory" "$@" \
    INSTALL_FROM="$build_directory" DESTDIR="$destination" PREFIX="$prefix" >"$work/make.log" 2>&1 ||
    { cat "$work/make.log" >&2; fail "make $1"; }
}

# ---- The file list.
run_make install
(cd "$destination" && find . ! -type d | sort) >"$work/files"
cat >"$work/expected" <<LIST
.$prefix/bin/porthaul
.$prefix/libexec/porthaul/DSZ
.$prefix/share/doc/porthaul/LICENSE
.$prefix/share/doc/porthaul/README.md
.$prefix/share/man/man1/DSZ.1.gz
.$prefix/share/man/man1/porthaul.1.gz
LIST
diff -u "$work/expected" "$work/files" >&2 || fail "installed files differ from the list"

# ---- Stripped programs; the Settings section survives the strip.
for program in "$installed/bin/porthaul" "$installed/libexec/porthaul/DSZ"; do
  [ -x "$program" ] || fail "$program is not executable"
  sections=$(readelf -S --wide "$program") || fail "readelf $program"
  if echo "$sections" | grep -Eq '\.symtab|\.debug_'; then fail "$program is not stripped"; fi
done
readelf -S --wide "$installed/bin/porthaul" | grep -q '\.porthaul_settings *PROGBITS' ||
  fail "the installed porthaul has no Settings section"

# ---- Manual pages: rendered, without a warning.
for page in porthaul DSZ; do
  file="$installed/share/man/man1/$page.1.gz"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>"$work/man-warnings")
  [ -s "$work/man-warnings" ] && { cat "$work/man-warnings" >&2; fail "man warns about $page.1"; }
  echo "$text" | grep -q "^NAME" || fail "$page.1 renders no NAME section"
done

# ---- The installed porthaul finds the installed DSZ. "DZ" starts the
# Zmodem download at once; the command interpreter (COMSPEC) is a probe
# that records what the transfer command would find, then ends porthaul.
cat >"$work/probe" <<'PROBE'
#!/bin/sh
{
  echo "found $(command -v DSZ)"
  echo "path $PATH"
  DSZ >/dev/null 2>&1
  echo "status $?"
} >"$RECORD"
kill -TERM "$PPID"
PROBE
chmod +x "$work/probe"
(cd "$work" && TERM=xterm COMSPEC="$work/probe" RECORD="$work/record" \
  timeout 60 script -qec "stty rows 25 cols 80; exec '$installed/bin/porthaul' DZ" /dev/null \
  </dev/null >/dev/null 2>&1)
if [ ! -f "$work/record" ]; then
  fail "the installed porthaul started no transfer command"
else
  grep -qx "found $installed/libexec/porthaul/DSZ" "$work/record" ||
    fail "the transfer command finds no installed DSZ: $(cat "$work/record")"
  grep -q "^path .*:$installed/libexec/porthaul:$installed/bin\$" "$work/record" ||
    fail "PATH does not end in libexec/porthaul and bin: $(cat "$work/record")"
  grep -qx "status 2" "$work/record" || fail "the installed DSZ does not run (usage, status 2)"
fi

# ---- Uninstall leaves nothing.
run_make uninstall
left=$(cd "$destination" && find . -mindepth 1)
[ -z "$left" ] || fail "make uninstall left: $left"

[ "$failures" -eq 0 ] && echo "install, run and uninstall: all checks passed"
exit $((failures != 0))
