# Quorvane: the two set-up commands of the README.
#   make run   installs what is missing, builds, and runs the main job
#   make test  installs what is missing, builds, and runs every test
# and the installation:
#   make install [PREFIX=/usr/local] [DESTDIR=stage]   and  make uninstall
#   make deb   the Debian package qrv, into build/
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps build run test test-sanitize fuzz clean install uninstall deb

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

# The program looks for its data in PREFIX's share/qrv, so the build is
# configured with the PREFIX at every install: a tree built earlier with
# another one rebuilds what names that place before it is installed.
CONFIGURE_PREFIX = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
install: deps
	@$(CONFIGURE_PREFIX)
	@cmake --build $(BUILD) -j $(JOBS) --target qrv
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

# Removes what `make install` with the same PREFIX and DESTDIR installs: the
# list is what the install rules put into an empty staging folder, so it
# holds for an install made before a `make clean` too. Of the folders only
# the program's own are removed, when nothing else is left in them.
uninstall:
	@sh scripts/uninstall.sh "$(BUILD)" "$(PREFIX)" "$(DESTDIR)" $(JOBS)

# The package is built from a clean copy of the tree in build/deb/; the
# .deb is left in build/.
deb: deps
	@QRV_WITH_DEB=1 sh scripts/install-deps.sh
	@sh scripts/make-deb.sh build/deb build

clean:
	rm -rf $(BUILD) build-asan build-fuzz run
