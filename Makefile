# Front door: `make` builds build/talvero, `make run` starts it, `make test` runs every test.
BUILD    ?= build
SANBUILD ?= build-san
RUNDIR   ?= run
PREFIX   ?= /usr/local
DESTDIR  ?=
CMAKE_FLAGS ?=
# no: only name missing packages, even as root.
DEPS_INSTALL ?= yes
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)

SHELL := /bin/bash

# Debian packages and how to tell each one is there: a file (/...), the fuzzer
# and sanitizer runtime of the clang on PATH (@clang-rt), or else a command
# on PATH.
BUILD_DEPS := cmake:cmake ninja-build:ninja g++:g++ pkg-config:pkg-config \
              libtickit-dev:/usr/include/tickit.h libunibilium-dev:/usr/include/unibilium.h \
              libssh2-1-dev:/usr/include/libssh2.h
TEST_DEPS  := libgtest-dev:/usr/include/gtest/gtest.h clang:clang++ libclang-rt-dev:@clang-rt \
              tmux:tmux python3:python3 socat:socat lrzsz:sz gkermit:gkermit \
              inetutils-telnetd:/usr/sbin/telnetd dpkg-dev:dpkg-shlibdeps vim-tiny:vim.tiny nano:nano \
              less:less dialog:dialog ncurses-term:/usr/share/terminfo/a/ansi.sys minicom:minicom telnet:telnet \
              iproute2:ss abook:abook khard:khard python3-vobject:/usr/lib/python3/dist-packages/vobject/__init__.py \
              openssh-server:/usr/sbin/sshd openssh-client:ssh-keygen passwd:useradd
TIDY_DEPS  := clang-tidy:run-clang-tidy

# $(call check_deps,LIST): names the missing packages and, as root, installs them.
define check_deps
have() { case "$$1" in \
	    /*) [ -e "$$1" ] ;; \
	    @clang-rt) command -v clang >/dev/null && \
	      dir=$$(clang -print-resource-dir) && \
	      compgen -G "$$dir/lib/*/libclang_rt.fuzzer*.a" >/dev/null && \
	      compgen -G "$$dir/lib/*/libclang_rt.asan*.a" >/dev/null ;; \
	    *) command -v "$$1" >/dev/null ;; esac; }; \
	missing=""; for d in $(1); do have "$${d#*:}" || missing="$$missing $${d%%:*}"; done; \
	[ -z "$$missing" ] && exit 0; \
	echo "Missing Debian packages:$$missing"; \
	if [ "$$(id -u)" = 0 ] && [ "$(DEPS_INSTALL)" = yes ]; then \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	else echo "Install them with: sudo apt-get install$$missing"; exit 1; fi
endef

.PHONY: all deps test-deps run test test-summary bench tidy clean install install-debug deb

all: $(BUILD)/talvero $(BUILD)/talvero-book

deps:
	@$(call check_deps,$(BUILD_DEPS))

test-deps: deps
	@$(call check_deps,$(TEST_DEPS))

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

$(BUILD)/talvero: $(BUILD)/build.ninja FORCE
	cmake --build $(BUILD) --target talvero

$(BUILD)/talvero-book: $(BUILD)/build.ninja FORCE
	cmake --build $(BUILD) --target talvero-book

FORCE:

# Both programs into $(DESTDIR)$(PREFIX)/bin, stripped, their manual pages into
# $(DESTDIR)$(PREFIX)/share/man/man1; install-debug keeps the symbols.
install: $(BUILD)/talvero $(BUILD)/talvero-book
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

install-debug: $(BUILD)/talvero $(BUILD)/talvero-book
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# build/talvero_VERSION_ARCH.deb: both programs, stripped, and their manual pages.
deb: $(BUILD)/talvero $(BUILD)/talvero-book
	@$(call check_deps,dpkg-dev:dpkg-shlibdeps)
	cd $(BUILD) && cpack -G DEB

# The program keeps its files beside itself, so it runs from a folder of its
# own. The new binary goes in beside a copy that may be running, then takes
# its name in one rename.
run: $(BUILD)/talvero
	@mkdir -p $(RUNDIR)
	@cp $(BUILD)/talvero $(RUNDIR)/.talvero.new && mv -f $(RUNDIR)/.talvero.new $(RUNDIR)/talvero
	@cd $(RUNDIR) && ./talvero $(ARGS)

# ctest's lines for each passing test are left out: what shows is what failed,
# with its output, and each build's summary; both summaries again at the end.
CTEST_SHOWN = grep --line-buffered -v -E '^ +Start +[0-9]+:|^ *[0-9]+/[0-9]+ Test +\#[0-9]+: .* Passed +[0-9.]+ sec$$'
define run_ctest
	set -o pipefail; cd $(1) && ctest --output-on-failure --no-tests=error -j$(JOBS) $(2) 2>&1 \
	  | tee ctest.log | $(CTEST_SHOWN)
endef

test: test-deps
	@rm -f $(BUILD)/ctest.log $(SANBUILD)/ctest.log
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD)
	@$(call run_ctest,$(BUILD),) || { $(MAKE) -C $(CURDIR) --no-print-directory test-summary; exit 1; }
	CC=clang CXX=clang++ cmake -S . -B $(SANBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DTALVERO_SANITIZE=ON -DTALVERO_FUZZ=ON -DTALVERO_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SANBUILD)
	@$(call run_ctest,$(SANBUILD),-LE 'e2e|once' -E '^Crash\.') || { $(MAKE) -C $(CURDIR) --no-print-directory test-summary; exit 1; }
	@$(MAKE) --no-print-directory test-summary

# One line a build: how many tests passed, of how many, in what time.
test-summary:
	@for b in "g++:$(BUILD)" "clang ASan/UBSan:$(SANBUILD)"; do name=$${b%%:*}; log=$${b#*:}/ctest.log; \
	  if [ ! -f "$$log" ]; then echo "$$name build: not run"; continue; fi; \
	  res=$$(grep -E 'tests passed' "$$log" | tail -1); t=$$(grep -E 'Total Test time' "$$log" | sed -E 's/.*= *//'); \
	  echo "$$name build: $${res:-did not finish}$${t:+ in $$t}"; done

bench: $(BUILD)/build.ninja
	cmake --build $(BUILD)
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

# clang-tidy's checks (.clang-tidy) over every source the build compiles.
tidy: $(BUILD)/build.ninja
	@$(call check_deps,$(TIDY_DEPS))
	run-clang-tidy -quiet -p $(BUILD) -j $(JOBS) '$(CURDIR)/(src|tests|bench)/'

clean:
	rm -rf $(BUILD) $(SANBUILD)
