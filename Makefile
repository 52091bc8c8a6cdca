# Front door: `make` builds build/talvero, `make run` starts it, `make test` runs every test.
BUILD    ?= build
SANBUILD ?= build-san
RUNDIR   ?= run
PREFIX   ?= /usr/local
DESTDIR  ?=
CMAKE_FLAGS ?=

# Debian packages the build needs, and a file or command each one provides.
DEPS := cmake:/usr/bin/cmake ninja-build:/usr/bin/ninja g++:/usr/bin/g++ pkg-config:/usr/bin/pkg-config \
        libtickit-dev:/usr/include/tickit.h libunibilium-dev:/usr/include/unibilium.h \
        libgtest-dev:/usr/include/gtest/gtest.h libgmock-dev:/usr/include/gmock/gmock.h \
        libbenchmark-dev:/usr/include/benchmark/benchmark.h tmux:/usr/bin/tmux python3:/usr/bin/python3 \
        clang:/usr/bin/clang++ libclang-rt-14-dev:/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a

.PHONY: all deps configure run test test-fast bench tidy clean install

all: $(BUILD)/talvero $(BUILD)/talvero-book

deps:
	@missing=""; for d in $(DEPS); do pkg=$${d%%:*}; file=$${d#*:}; \
	  [ -e "$$file" ] || missing="$$missing $$pkg"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Missing Debian packages:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else echo "Install them with: sudo apt-get install$$missing"; exit 1; fi; \
	fi

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

$(BUILD)/talvero: $(BUILD)/build.ninja FORCE
	cmake --build $(BUILD) --target talvero

$(BUILD)/talvero-book: $(BUILD)/build.ninja FORCE
	cmake --build $(BUILD) --target talvero-book

FORCE:

# Both programs into $(DESTDIR)$(PREFIX)/bin, their manual pages into
# $(DESTDIR)$(PREFIX)/share/man/man1.
install: $(BUILD)/talvero $(BUILD)/talvero-book
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The program keeps its files beside itself, so it runs from a folder of its own.
run: $(BUILD)/talvero
	@mkdir -p $(RUNDIR)
	@cp $(BUILD)/talvero $(RUNDIR)/talvero
	@cd $(RUNDIR) && ./talvero $(ARGS)

test: $(BUILD)/build.ninja
	cmake --build $(BUILD)
	ctest --test-dir $(BUILD) --output-on-failure -j2
	CC=clang CXX=clang++ cmake -S . -B $(SANBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DTALVERO_SANITIZE=ON -DTALVERO_FUZZ=ON -DTALVERO_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SANBUILD)
	ctest --test-dir $(SANBUILD) --output-on-failure -j2 -LE e2e

bench: $(BUILD)/build.ninja
	cmake --build $(BUILD)
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

# clang-tidy's checks (.clang-tidy) over every source the build compiles.
tidy: $(BUILD)/build.ninja
	run-clang-tidy -quiet -p $(BUILD) -j $$(nproc) '$(CURDIR)/(src|tests|bench)/'

clean:
	rm -rf $(BUILD) $(SANBUILD)
