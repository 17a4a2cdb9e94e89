# SkyRelay: the user's entry point.
#   make        build build/skyrelay
#   make test   check the include layers, build and run every test, the end-to-end suite
#               again under strace against the service unit's system-call filter, a
#               sanitizer build of the unit and scenario tests, a bounded fuzz run (after
#               a check that undefined behaviour fails it), the portable suite and the
#               load-figure check on aarch64 and armhf, and the checks of both Debian
#               packages; one heading per phase
#   make fuzz-long  the fuzz targets for FUZZ_SECONDS on all cores
#   make demo   run the station on simulated TNCs in a scratch directory
#   make install   install under PREFIX (default /usr/local), into DESTDIR when set
#   make package   the Debian package build-package/skyrelay_VERSION_amd64.deb
#   make package-arm64   the same for arm64, cross-built: build-package-arm64/

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
export JOBS
FUZZ_SECONDS ?= 20

PREFIX ?= /usr/local
DESTDIR ?=

# A plain build needs only these; the tests, the benchmarks and the demo add their own.
DEB_PACKAGES := cmake ninja-build g++ lld
# The terminal tests read the terminfo entries of ncurses-base through libtinfo6.
TEST_PACKAGES := libtinfo6 ncurses-base libgtest-dev clang libclang-rt-14-dev g++-aarch64-linux-gnu \
  g++-arm-linux-gnueabihf qemu-user tmux socat direwolf locales python3 \
  dpkg-dev lintian file systemd mandoc man-db chromium-headless-shell strace logrotate \
  prometheus prometheus-node-exporter jq acl
# The arm64 package is cross-built; dpkg-shlibdeps reads its Depends from the arm64 library
# packages (Debian multiarch).
ARM64_PACKAGES := g++-aarch64-linux-gnu qemu-user libstdc++6:arm64 libgcc-s1:arm64
# aprx is the peer the bench compares with: another digipeater, from Debian's packages;
# valgrind runs the station for tools/hot-functions.
BENCH_PACKAGES := libbenchmark-dev strace socat python3 aprx tmux time valgrind
DEMO_PACKAGES := python3


# The station and its companion programs, all built by a plain make.
PROGRAMS := skyrelay skyrelay-check skyrelay-report

SOAK_SECONDS ?= 60

.PHONY: all build test layers unit syscalls sanitize fuzz fuzz-long cross bench soak demo deps test-deps \
  bench-deps demo-deps hot-functions install package package-check package-arm64 arm64-deps clean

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

# The programs only: the tests, and the tools only they use (GoogleTest, promtool), stay out of
# a plain build.
build: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKYRELAY_TESTS=OFF >/dev/null
	@cmake --build build -j $(JOBS) --target $(PROGRAMS)

unit: test-deps
	@printf '\n==== %s  (%s)\n' "unit, scenario and end-to-end tests (build/)" "$$(date +%T)"
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKYRELAY_TESTS=ON >/dev/null
	@cmake --build build -j $(JOBS)
	@cd build && ctest --output-on-failure -j $(JOBS)

# The end-to-end suite once more with the station, the check and the report under strace:
# every system call they make must be in the set the service unit's SystemCallFilter= allows
# (the traces stay in build/syscall-traces/); then narrowed filters must fail on them.
syscalls: test-deps
	@printf '\n==== %s  (%s)\n' "system calls of the end-to-end suite against the unit's filter (build/syscall-traces/)" "$$(date +%T)"
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKYRELAY_TESTS=ON >/dev/null
	@cmake --build build -j $(JOBS)
	@./tools/check-syscalls build --self-test

sanitize: test-deps
	@printf '\n==== %s  (%s)\n' "unit and scenario tests under AddressSanitizer and UBSan (build-asan/)" "$$(date +%T)"
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKYRELAY_SANITIZE=ON \
	  -DSKYRELAY_TESTS=ON -DSKYRELAY_E2E=OFF >/dev/null
	@cmake --build build-asan -j $(JOBS) --target skyrelay_tests
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ./build-asan/skyrelay_tests --gtest_brief=1

fuzz: test-deps
	@printf '\n==== %s  (%s)\n' "fuzzing, $(FUZZ_SECONDS) s per target (build-fuzz/)" "$$(date +%T)"
	@CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSKYRELAY_FUZZ=ON -DSKYRELAY_E2E=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) $(patsubst fuzz/%.cc,--target %,$(wildcard fuzz/*_fuzz.cc)) \
	  --target planted_cast
	@./tools/run-fuzzers --self-test build-fuzz
	@./tools/run-fuzzers build-fuzz $(FUZZ_SECONDS)

# The fuzz targets for as long as asked (FUZZ_SECONDS), all at once, sharing out the cores
# (JOBS) among them, or in turns of JOBS targets when there are fewer cores than targets:
# make fuzz-long FUZZ_SECONDS=3600
fuzz-long: test-deps
	@CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSKYRELAY_FUZZ=ON -DSKYRELAY_E2E=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) $(patsubst fuzz/%.cc,--target %,$(wildcard fuzz/*_fuzz.cc)) \
	  --target planted_cast
	@./tools/run-fuzzers --self-test build-fuzz
	@./tools/run-fuzzers build-fuzz $(FUZZ_SECONDS) --long

cross: test-deps
	@printf '\n==== %s  (%s)\n' "cross check: aarch64 and armhf under qemu (build-cross/)" "$$(date +%T)"
	@./tools/cross-check

install: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKYRELAY_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build build -j $(JOBS) --target $(PROGRAMS) skyrelay_dist_files
	@DESTDIR="$(DESTDIR)" cmake --install build --strip

# The package is built with the prefix /usr in a directory of its own.
package: deps
	@cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_INSTALL_PREFIX=/usr -DSKYRELAY_TESTS=OFF >/dev/null
	@cmake --build build-package -j $(JOBS) --target package >/dev/null
	@ls build-package/*.deb

arm64-deps:
	@dpkg --print-foreign-architectures | grep -qx arm64 || \
	  { [ "$$(id -u)" = 0 ] && dpkg --add-architecture arm64; } || \
	  { echo "run: sudo dpkg --add-architecture arm64" >&2; exit 1; }
	@./tools/ensure-packages $(DEB_PACKAGES) $(ARM64_PACKAGES)

package-arm64: arm64-deps
	@cmake -S . -B build-package-arm64 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/arm64-toolchain.cmake \
	  -DSKYRELAY_TESTS=OFF >/dev/null
	@cmake --build build-package-arm64 -j $(JOBS) --target package >/dev/null
	@ls build-package-arm64/*.deb

package-check: test-deps package package-arm64
	@printf '\n==== %s  (%s)\n' "package: contents, lintian, unit file and its security score, man page, install/upgrade/remove/purge, make install" "$$(date +%T)"
	@./tools/check-package build-package
	@./tools/check-package build-package-arm64
	@./tools/check-install $(PREFIX)

# The include rules of the layers (and the checker's own check): a wrong-way include fails here.
layers:
	@printf '\n==== %s  (%s)\n' "include layers" "$$(date +%T)"
	@./tools/check-layers --self-test
	@./tools/check-layers

test: test-deps layers unit syscalls sanitize fuzz cross package-check
	@echo "make test: all suites passed"

# The in-process engine rates, skyrelay-report's lines per second and peak memory on 5 M-line
# console and event logs (bench/report-speed), then the system calls one repeated frame costs the real
# program in line mode (counted with strace), then latency and CPU per repeated frame over a
# KISS TCP link against a pty link, the CPU time per frame with and without --events and
# --metrics, the CPU per heard frame with and without an iGate (and what 1000 server lines a
# second cost it), and the real program side by side with aprx on a pty rig (idle CPU and wake-ups,
# CPU per frame spaced and in a burst, latency, peak RSS), and the system calls of terminal
# mode on tmux (an idle tick, a full redraw, a resize).
bench: bench-deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKYRELAY_BENCH=ON -DSKYRELAY_TESTS=OFF \
	  -DSKYRELAY_E2E=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS) --target skyrelay_bench skyrelay skyrelay-report \
	  skyrelay_report_logs
	@./build-bench/skyrelay_bench
	@./bench/report-speed build-bench/skyrelay-report build-bench/skyrelay_report_logs --runs 3
	@./bench/syscalls-per-frame build-bench/skyrelay
	@./bench/tcp-vs-pty build-bench/skyrelay
	@./bench/cpu-per-frame build-bench/skyrelay
	@./bench/igate-cpu build-bench/skyrelay
	@./bench/peer-comparison build-bench/skyrelay
	@./bench/terminal-tick build-bench/skyrelay

# Writes cmake/hot-functions.txt anew: the functions a line-mode run of build/skyrelay executes,
# seen by valgrind's callgrind (tools/hot-functions), for the linker to place together. The
# unit phase of make test (tools/check-tuning) asks for it when too many listed names are gone.
hot-functions: deps
	@./tools/ensure-packages valgrind python3
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build -j $(JOBS) --target skyrelay
	@./tools/hot-functions build/skyrelay
	@cmake --build build -j $(JOBS) --target skyrelay

# The real program on two pseudo-terminal KISS links under mixed hostile traffic: memory stays
# flat, CPU follows the traffic and falls back to ~0% when it stops; then with its console
# and one link unread, the other link keeps repeating and SIGTERM ends it within a second.
soak: build
	@./tools/soak --seconds $(SOAK_SECONDS)

demo: demo-deps build
	@./demo/run-demo

clean:
	rm -rf build build-asan build-fuzz build-bench build-cross build-package build-package-arm64
