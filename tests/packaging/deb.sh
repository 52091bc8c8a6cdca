# make deb's package: built from the build tree by CPack, then read back with
# dpkg-deb: its name, both programs stripped, the manual pages, the README and
# the shared libraries' packages in Depends.
set -eu
build=${1:?usage: deb.sh BUILD_DIR VERSION}
version=${2:?usage: deb.sh BUILD_DIR VERSION}
work=$(mktemp -d "${TMPDIR:-/tmp}/talvero-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/log" 2>&1 || { cat "$work/log"; fail "cpack"; }
deb="$work/out/talvero_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$work/out"; fail "no $(basename "$deb")"; }

dpkg-deb -c "$deb" | awk '{print $6}' >"$work/files"
for f in ./usr/bin/talvero ./usr/bin/talvero-book ./usr/share/man/man1/talvero.1.gz \
         ./usr/share/man/man1/talvero-book.1.gz ./usr/share/doc/talvero/README.md; do
    grep -qx -- "$f" "$work/files" || { cat "$work/files"; fail "$f is not in the package"; }
done

dpkg-deb -x "$deb" "$work/root"
# Each library a program needs, by the package that holds it on this machine.
depends=$(dpkg-deb -f "$deb" Depends)
for p in talvero talvero-book; do
    bin="$work/root/usr/bin/$p"
    for soname in $(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        path=$(ldd "$bin" | awk -v s="$soname" '$1 == s && $3 ~ /^\// {print $3}')
        [ -n "$path" ] || continue  # the dynamic loader itself
        pkg=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -1 | cut -d: -f1)
        [ -n "$pkg" ] || pkg=$(dpkg -S "$path" | head -1 | cut -d: -f1)
        [[ ", $depends," == *", $pkg "* || ", $depends," == *", $pkg,"* ]] \
            || fail "$p needs $soname from $pkg, which Depends lacks: $depends"
    done
done
for p in talvero talvero-book; do
    readelf -S "$work/root/usr/bin/$p" | grep -q '\.symtab' && fail "$p is not stripped"
done
"$work/root/usr/bin/talvero-book" --version >/dev/null || fail "the packaged talvero-book does not run"
gzip -t "$work/root/usr/share/man/man1/talvero.1.gz" || fail "talvero.1.gz is not gzip"
echo "ok: $(basename "$deb"), Depends: $depends"
