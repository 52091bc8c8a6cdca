# make deb's package: built from the build tree by CPack, then read back with
# dpkg-deb: its name and control fields, both programs stripped, the manual
# pages, the README, the shared libraries' packages in Depends and the
# programs the terminal runs (lrzsz, gkermit) in Recommends.
set -eu
build=${1:?usage: deb.sh BUILD_DIR VERSION}
version=${2:?usage: deb.sh BUILD_DIR VERSION}
work=$(mktemp -d "${TMPDIR:-/tmp}/talvero-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/log" 2>&1 || { cat "$work/log"; fail "cpack"; }
deb="$work/out/talvero_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$work/out"; fail "no $(basename "$deb")"; }

# The control fields, each as the package must have it.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = talvero ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = comm ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[[ "$(field Description)" == "phone book for the text console"* ]] || fail "Description: $(field Description)"
recommends=$(field Recommends)
for p in lrzsz gkermit; do
    [[ ", $recommends," == *", $p,"* ]] || fail "Recommends lacks $p (a transfer program the terminal runs): '$recommends'"
done
# What it recommends are packages this system knows, not names made up.
for p in ${recommends//,/ }; do
    apt-cache show "$p" >/dev/null 2>&1 || fail "Recommends names $p, which apt does not know"
done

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
echo "ok: $(basename "$deb"), Depends: $depends; Recommends: $recommends"
