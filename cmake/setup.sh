#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine. Safe to run
# again: it asks apt only for packages that are missing.
set -euo pipefail

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

packages=(
  cmake ninja-build g++ make python3 locales
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
  wine wine64 wine32:i386 libwine-dev googletest
  clang-format clang libclang-rt-14-dev llvm
  wixl msitools socat zip unzip graphviz cmark-gfm
  libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev tcl dpkg-dev curl libserialport-dev
  pkg-config nats-server libnats-dev
  fakeroot groff-base init-system-helpers systemd
  chromium nodejs
)

# wine32 is an i386 package; without the architecture apt cannot even name it.
updated=no
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture for 32-bit Wine"
  as_root dpkg --add-architecture i386
  as_root apt-get update -qq
  updated=yes
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  [ "$updated" = yes ] || as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Source packages come from the machine's own package sources: each of its
# "deb" entries turned into its "deb-src" twin, in a private list, so the
# set-up uses whatever mirror this machine is given and leaves its apt
# configuration as it is. Both forms are read: one-line *.list files and
# deb822 *.sources stanzas.
source_lists() { # dir: writes the deb-src twins of the machine's sources into dir
  local out=$1 ETC SOURCELIST SOURCEPARTS f n=0
  eval "$(apt-config shell ETC Dir::Etc/d SOURCELIST Dir::Etc::sourcelist/f SOURCEPARTS Dir::Etc::sourceparts/d)"
  mkdir -p "$out"
  for f in "$SOURCELIST" "$SOURCEPARTS"/*.list; do
    [ -f "$f" ] || continue
    n=$((n + 1))
    sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f" >"$out/$n.list"
  done
  for f in "$SOURCEPARTS"/*.sources; do
    [ -f "$f" ] || continue
    n=$((n + 1))
    sed -E 's/^Types:.*$/Types: deb-src/I' "$f" >"$out/$n.sources"
  done
}

# Fetches one source package with apt into a new folder; prints the folder.
fetch_source() { # package
  local work
  work=$(mktemp -d)
  mkdir -p "$work/lists/partial"
  source_lists "$work/parts"
  local apt_src=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/parts"
                 -o "Dir::State::Lists=$work/lists")
  # A source without a source index of its own (a vendor's binary-only
  # repository) is only a warning here: what counts is the package below.
  apt-get "${apt_src[@]}" update -qq >"$work/update.log" 2>&1 ||
    echo "setup: some source indices could not be read (see $work/update.log)" >&2
  (cd "$work" && apt-get "${apt_src[@]}" source -qq "$1" >/dev/null 2>&1) ||
    echo "setup: apt could not fetch the source package $1" >&2
  echo "$work"
}

# The hub's HTTP server is cpp-httplib. Debian's binary package ships it
# split into a declarations-only header and a Linux shared library, which a
# Windows program cannot link; its source package carries the single-header
# form (with Debian's security patches applied by dpkg-source). That header
# is fetched with apt from the machine's sources into the folder the build
# looks in.
httplib_dir=${TAVRO_HTTPLIB_DIR:-/opt/tavro/cpp-httplib}
if [ ! -f "$httplib_dir/httplib.h" ]; then
  echo "setup: fetching the cpp-httplib source package for the hub"
  work=$(fetch_source cpp-httplib)
  trap 'rm -rf "$work"' EXIT
  header=$(find "$work" -maxdepth 2 -name httplib.h | head -1)
  [ -n "$header" ] || { echo "setup: cpp-httplib source has no httplib.h" >&2; exit 1; }
  as_root mkdir -p "$httplib_dir"
  as_root cp "$header" "$httplib_dir/httplib.h"
  as_root cp "$(dirname "$header")/LICENSE" "$httplib_dir/LICENSE" 2>/dev/null || true
fi

# The hub's journal is SQLite. Natively the build links Debian's
# libsqlite3; the Windows hub compiles SQLite's own amalgamation (one
# sqlite3.c). Debian's source package carries SQLite's canonical tree
# rather than the amalgamation, so it is made here the way that tree's own
# build makes it: configure, then "make sqlite3.c" (lemon, mkkeywordhash
# and the tclsh scripts of tool/), with Debian's patches applied by
# dpkg-source.
sqlite_dir=${TAVRO_SQLITE_DIR:-/opt/tavro/sqlite3}
if [ ! -f "$sqlite_dir/sqlite3.c" ] || [ ! -f "$sqlite_dir/sqlite3.h" ]; then
  echo "setup: fetching the sqlite3 source package for the Windows hub's journal"
  sqlite_work=$(fetch_source sqlite3)
  tree=$(find "$sqlite_work" -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*' | head -1)
  [ -n "$tree" ] || { echo "setup: apt gave no sqlite3 source tree" >&2; exit 1; }
  (cd "$tree" && ./configure --disable-tcl >"$sqlite_work/configure.log" 2>&1 &&
    make sqlite3.c >"$sqlite_work/make.log" 2>&1) ||
    { echo "setup: could not make the SQLite amalgamation (see $sqlite_work)" >&2; exit 1; }
  as_root mkdir -p "$sqlite_dir"
  as_root cp "$tree/sqlite3.c" "$tree/sqlite3.h" "$sqlite_dir/"
  as_root cp "$tree/LICENSE.md" "$sqlite_dir/LICENSE.md" 2>/dev/null || true
  rm -rf "$sqlite_work"
fi

# Some builds of nodejs carry npm inside; Debian's own ships it apart.
if ! command -v npm >/dev/null; then
  echo "setup: installing npm"
  [ "$updated" = yes ] || as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq npm >/dev/null
fi
echo "setup: all packages present"

# The console's browser tests drive Debian's Chromium with playwright-core,
# pinned by the lock file; the library's own browser download is never used.
top=$(cd "$(dirname "$0")/.." && pwd)
console_tests="$top/tests/console"
if [ ! -f "$console_tests/node_modules/.package-lock.json" ] ||
   ! cmp -s "$console_tests/package-lock.json" "$console_tests/.installed-lock.json"; then
  echo "setup: npm ci in tests/console"
  (cd "$console_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
  cp "$console_tests/package-lock.json" "$console_tests/.installed-lock.json"
fi
echo "setup: console test packages present"
