# SkyRelay: the user's entry point.
#   make        build build/skyrelay
#   make test   check the include layers, build and run every test, a sanitizer build of the unit and scenario tests,
#               a bounded fuzz run, and the load-figure check on a second architecture
#   make demo   run the station on simulated TNCs in a scratch directory

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
export JOBS
FUZZ_SECONDS ?= 20

DEB_PACKAGES := cmake ninja-build g++ pkg-config libncurses-dev libgtest-dev libgmock-dev \
  libbenchmark-dev python3
BENCH_PACKAGES := strace
TEST_PACKAGES := clang libclang-rt-14-dev g++-aarch64-linux-gnu qemu-user tmux socat direwolf locales \
  strace

SOAK_SECONDS ?= 60

.PHONY: all build test layers unit sanitize fuzz cross bench soak demo deps test-deps clean

all: build

# Installs what is missing through apt-get when run as root; otherwise prints the line to run.
deps:
	@./tools/ensure-packages $(DEB_PACKAGES)

test-deps:
	@./tools/ensure-packages $(DEB_PACKAGES) $(TEST_PACKAGES)

build: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build -j $(JOBS) --target skyrelay

unit: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build -j $(JOBS)
	@cd build && ctest --output-on-failure -j $(JOBS)

sanitize: deps
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKYRELAY_SANITIZE=ON \
	  -DSKYRELAY_E2E=OFF >/dev/null
	@cmake --build build-asan -j $(JOBS) --target skyrelay_tests
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ./build-asan/skyrelay_tests --gtest_brief=1

fuzz: test-deps
	@CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSKYRELAY_FUZZ=ON -DSKYRELAY_E2E=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) $(patsubst fuzz/%.cc,--target %,$(wildcard fuzz/*_fuzz.cc))
	@./tools/run-fuzzers build-fuzz $(FUZZ_SECONDS)

cross: test-deps
	@./tools/cross-check

# The include rules of the layers (and the checker's own check): a wrong-way include fails here.
layers:
	@./tools/check-layers --self-test
	@./tools/check-layers

test: test-deps layers unit sanitize fuzz cross
	@echo "make test: all suites passed"

# The in-process engine rates, then the system calls one repeated frame costs the real
# program in line mode (counted with strace).
bench: deps
	@./tools/ensure-packages $(BENCH_PACKAGES)
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKYRELAY_BENCH=ON \
	  -DSKYRELAY_E2E=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS) --target skyrelay_bench skyrelay
	@./build-bench/skyrelay_bench
	@./bench/syscalls-per-frame build-bench/skyrelay

# The real program on two pseudo-terminal KISS links under mixed hostile traffic: memory stays
# flat, CPU follows the traffic and falls back to ~0% when it stops; then with its console
# and one link unread, the other link keeps repeating and SIGTERM ends it within a second.
soak: build
	@./tools/soak --seconds $(SOAK_SECONDS)

demo: build
	@./demo/run-demo

clean:
	rm -rf build build-asan build-fuzz build-bench build-cross
