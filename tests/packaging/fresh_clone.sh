# A fresh clone with only the build's packages: `make` and `make run` check
# for those alone, never for what the tests need; `make test` checks for both.
set -eu
src=${1:?usage: fresh_clone.sh SOURCE_DIR}
work=$(mktemp -d "${TMPDIR:-/tmp}/talvero-fresh.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
make=$(command -v make)
test_only='clang|tmux|gtest|libclang-rt|python3|socat|lrzsz|telnetd'

# What make would run for a build and for a run, from nothing.
# The packages each check looks for: the words of its `for d in ...; do`.
looked_for() { sed -n 's/.*for d in \([^;]*\); do.*/\1/p' "$1"; }
for goal in all run; do
    "$make" -n -C "$src" "$goal" BUILD="$work/build" RUNDIR="$work/run" >"$work/$goal" 2>&1 || true
    grep -q 'cmake -S' "$work/$goal" || { cat "$work/$goal"; fail "make -n $goal does not configure"; }
    looked_for "$work/$goal" | grep -q 'libtickit-dev' || { cat "$work/$goal"; fail "make $goal checks nothing"; }
    if looked_for "$work/$goal" | grep -Eq "$test_only"; then
        looked_for "$work/$goal"
        fail "make $goal looks for test packages"
    fi
done
"$make" -n -C "$src" test BUILD="$work/build" >"$work/test" 2>&1 || true
looked_for "$work/test" | grep -q 'tmux:' || fail "make test does not look for tmux"

# The check itself, on a PATH that holds the build's tools and nothing else:
# it passes for the build and names clang and tmux for the tests.
mkdir "$work/bin"
for tool in cmake ninja g++ pkg-config id; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
PATH="$work/bin" "$make" -s -C "$src" deps DEPS_INSTALL=no >"$work/deps" 2>&1 || { cat "$work/deps"; fail "make deps"; }
[ -s "$work/deps" ] && { cat "$work/deps"; fail "make deps has something to say"; }
if PATH="$work/bin" "$make" -s -C "$src" test-deps DEPS_INSTALL=no >"$work/test-deps" 2>&1; then
    fail "make test-deps passes without clang and tmux"
fi
for pkg in clang libclang-rt-dev tmux; do
    grep -Eq "Missing Debian packages:.* $pkg( |$)" "$work/test-deps" || { cat "$work/test-deps"; fail "$pkg not named"; }
done

# Without GoogleTest the build still configures, with the programs and no tests.
cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/configure" 2>&1 \
    || { cat "$work/configure"; fail "configure without GoogleTest"; }
ninja -C "$work/build" -t targets all >"$work/targets"
grep -q '^talvero:' "$work/targets" || fail "no talvero target"
grep -q '^talvero-book:' "$work/targets" || fail "no talvero-book target"
if grep -q '^test_records:' "$work/targets"; then fail "tests configured without GoogleTest"; fi
echo ok
