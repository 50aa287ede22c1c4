# Quorvane: the two set-up commands of the README.
#   make run   installs what is missing, builds, and runs the main job
#   make test  installs what is missing, builds, and runs every test
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build run test test-sanitize fuzz clean

all: build

deps:
	@sh scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The main job runs in run/, a working copy of the bundled example, so that
# the example itself stays as shipped.
run: build
	@sh scripts/run-example.sh $(BUILD)/qrv

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer. The
# whole-program tests preload libfaketime ahead of the sanitizer runtime,
# which is harmless here, so ASan is told not to insist on coming first.
SANITIZE_ENV = ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 \
               UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
test-sanitize: deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRV_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)

# Every fuzz target with libFuzzer for FUZZ_SECONDS each, FUZZ_JOBS at once.
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 4
fuzz: deps
	@QRV_WITH_CLANG=1 sh scripts/install-deps.sh
	@sh scripts/fuzz.sh -t $(FUZZ_SECONDS) -j $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD) build-asan build-fuzz run
