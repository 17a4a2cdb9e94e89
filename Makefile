# SkyRelay: the user's entry point.
#   make        build build/skyrelay
#   make test   build and run every test, a sanitizer build of the unit and scenario tests,
#               a bounded fuzz run, and the load-figure check on a second architecture
#   make demo   run the station on simulated TNCs in a scratch directory
#   make install   install under PREFIX (default /usr/local), into DESTDIR when set
#   make package   the Debian package build-package/skyrelay_VERSION_ARCH.deb

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
export JOBS
FUZZ_SECONDS ?= 20

PREFIX ?= /usr/local
DESTDIR ?=

# A plain build needs only these; the tests, the benchmarks and the demo add their own.
DEB_PACKAGES := cmake ninja-build g++ libncurses-dev
TEST_PACKAGES := libgtest-dev clang libclang-rt-14-dev g++-aarch64-linux-gnu \
  g++-arm-linux-gnueabihf qemu-user tmux socat direwolf locales python3 \
  dpkg-dev lintian file systemd mandoc man-db
BENCH_PACKAGES := libbenchmark-dev
DEMO_PACKAGES := python3

# One heading per phase of make test, so the time of each shows.
heading = @printf '\n==== %s\n' $(1)

SOAK_SECONDS ?= 60

.PHONY: all build test unit sanitize fuzz cross bench soak demo deps test-deps bench-deps demo-deps install package \
  package-check clean

all: build

# Installs what is missing through apt-get when run as root; otherwise prints the line to run.
deps:
	@./tools/ensure-packages $(DEB_PACKAGES)

test-deps:
	@./tools/ensure-packages $(DEB_PACKAGES) $(TEST_PACKAGES)

bench-deps:
	@./tools/ensure-packages $(DEB_PACKAGES) $(BENCH_PACKAGES)

demo-deps:
	@./tools/ensure-packages $(DEB_PACKAGES) $(DEMO_PACKAGES)

build: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build -j $(JOBS) --target skyrelay

unit: test-deps
	$(call heading,"unit, scenario and end-to-end tests (build/)")
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKYRELAY_TESTS=ON >/dev/null
	@cmake --build build -j $(JOBS)
	@cd build && ctest --output-on-failure -j $(JOBS)

sanitize: test-deps
	$(call heading,"unit and scenario tests under AddressSanitizer and UBSan (build-asan/)")
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKYRELAY_SANITIZE=ON \
	  -DSKYRELAY_TESTS=ON -DSKYRELAY_E2E=OFF >/dev/null
	@cmake --build build-asan -j $(JOBS) --target skyrelay_tests
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ./build-asan/skyrelay_tests --gtest_brief=1

fuzz: test-deps
	$(call heading,"fuzzing, $(FUZZ_SECONDS) s per target (build-fuzz/)")
	@CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSKYRELAY_FUZZ=ON -DSKYRELAY_E2E=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) $(patsubst fuzz/%.cc,--target %,$(wildcard fuzz/*_fuzz.cc))
	@./tools/run-fuzzers build-fuzz $(FUZZ_SECONDS)

cross: test-deps
	$(call heading,"cross check: aarch64 and armhf under qemu (build-cross/)")
	@./tools/cross-check

install: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build build -j $(JOBS) --target skyrelay skyrelay_dist_files
	@DESTDIR="$(DESTDIR)" cmake --install build --strip

# The package is built with the prefix /usr in a directory of its own.
package: deps
	@cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build build-package -j $(JOBS) --target package >/dev/null
	@ls build-package/*.deb

package-check: test-deps package
	$(call heading,"package: contents, lintian, scratch install, unit file, man page")
	@./tools/check-package build-package

test: test-deps unit sanitize fuzz cross package-check
	@echo "make test: all suites passed"

bench: bench-deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKYRELAY_BENCH=ON \
	  -DSKYRELAY_E2E=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS) --target skyrelay_bench
	@./build-bench/skyrelay_bench

# The real program on two pseudo-terminal KISS links under mixed hostile traffic: memory stays
# flat, CPU follows the traffic and falls back to ~0% when it stops.
soak: build
	@./tools/soak --seconds $(SOAK_SECONDS)

demo: demo-deps build
	@./demo/run-demo

clean:
	rm -rf build build-asan build-fuzz build-bench build-cross build-package
