# The commands people type. Every target checks the build's packages first
# (scripts/bootstrap, well under a second when all is present).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PROBE := build/default/probe/test_p1p2p3_repro

.PHONY: all build run test test-asan test-tsan test-device test-sim update-refs bench bench-count fuzz fuzz-smoke soak clean bootstrap
.PHONY: install check-install deb check-deb lintian test-arm format format-check docs

all: build

bootstrap:
	@scripts/bootstrap

define configure
	@[ -f build/$(1)/build.ninja ] || cmake --preset $(1) >/dev/null
endef

build: bootstrap
	$(call configure,default)
	@cmake --build build/default -j $(JOBS)

run: bootstrap
	$(call configure,default)
	@cmake --build build/default -j $(JOBS) --target test_p1p2p3_repro
	@$(PROBE)

test: build
	@ctest --test-dir build/default -j $(JOBS) --output-on-failure --timeout 120

test-asan: bootstrap
	$(call configure,asan)
	@cmake --build build/asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build/asan -j $(JOBS) --output-on-failure --timeout 300

test-tsan: bootstrap
	$(call configure,tsan)
	@cmake --build build/tsan -j $(JOBS)
	@TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir build/tsan -j $(JOBS) --output-on-failure --timeout 300

# The apps on a real kernel in QEMU guests: /dev/fb0 from vfb, touches
# through uinput (tests/device/run-lane; kernel and programs cached in
# build/device).
# The simulator's tests, the window one under Xvfb included (it fails here,
# rather than skips, when the X tools are missing).
test-sim: build
	@scripts/bootstrap sim
	@KIVO_SIM_NEED_X=1 ctest --test-dir build/default -L sim -j $(JOBS) --output-on-failure --timeout 120 \
	  && echo "SIMULATOR: PASS" || { echo "SIMULATOR: FAIL"; exit 1; }

# Redraws every reference picture under tests/ref/ (after a deliberate change
# to how things look, e.g. new fonts); look at them, then commit them.
update-refs: build
	@KIVO_REF_UPDATE=1 build/default/tests/ref_images 2>/dev/null | tail -n 1
	@git status --short -- tests/ref

test-device:
	@JOBS=$(JOBS) tests/device/run-lane

bench:
	@scripts/bootstrap bench
	$(call configure,bench)
	@cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# Instructions per scene operation under callgrind against the committed
# baseline bench/counts.txt: fails when one grew by more than 3 %, lists
# those that shrank (BENCH_COUNT_UPDATE=1 rewrites the baseline).
bench-count: build
	@scripts/bootstrap count
	@scripts/bench-count $(if $(BENCH_COUNT_UPDATE),--update)

# The cross builds for the device's processors (build/arm64, build/armhf)
# and the whole test suite on each under qemu-user. The default font set is
# rendered by the native build's kivo-fontgen.
ARM_PRESETS ?= arm64 armhf
test-arm: bootstrap
	@scripts/bootstrap arm
	$(call configure,default)
	@cmake --build build/default -j $(JOBS) --target kivo-fontgen
	@for p in $(ARM_PRESETS); do \
	  [ -f build/$$p/build.ninja ] || cmake --preset $$p \
	    -DKIVO_FONTGEN=$(CURDIR)/build/default/tools/kivo-fontgen/kivo-fontgen >/dev/null || exit 1; \
	  cmake --build build/$$p -j $(JOBS) || { echo "test-arm: FAIL $$p build"; exit 1; }; \
	  ctest --test-dir build/$$p -j $(JOBS) --output-on-failure --timeout 300 >build/$$p/ctest.log 2>&1 \
	    && echo "test-arm: PASS $$p ($$(grep -o '[0-9]* tests failed out of [0-9]*' build/$$p/ctest.log))" \
	    || { cat build/$$p/ctest.log; echo "test-arm: FAIL $$p"; exit 1; }; \
	done

# The API reference (the header's comments, the widget gallery, the
# tutorial) into build/docs/html; fails on any doxygen warning.
docs:
	@scripts/bootstrap docs
	@cmake -DSRC=$(CURDIR) -DOUT=$(CURDIR)/build/docs -P cmake/KivoDocs.cmake

# The SDK, its header, CMake and pkg-config files and the developer
# programs, into PREFIX (and DESTDIR, when set).
PREFIX ?= /usr/local
install: bootstrap
	$(call configure,default)
	@cmake --build build/default -j $(JOBS) --target kivo_installed
	@cmake --install build/default --prefix $(PREFIX)

# Builds the examples against an installed copy, both with CMake and with
# pkg-config, and as a subproject; runs them off-screen.
check-install: build
	@JOBS=$(JOBS) scripts/check-install build/default

# The Debian package for this machine: build/deb/deb/libkivo-ui-dev_*.deb
deb:
	@scripts/bootstrap deb
	@cmake --preset deb >/dev/null
	@cmake --build build/deb -j $(JOBS)
	@cd build/deb && cpack -G DEB >/dev/null && ls deb/*.deb

# Checks that package's Depends, installs it on a clean Debian 12 root
# (debootstrap, private namespaces; needs root), starts every program it
# ships there and builds and runs an example.
check-deb: deb
	@scripts/bootstrap deb
	@scripts/check-deb

# lintian on the package alone (check-deb runs it too): fails on an error
# or a warning.
lintian: deb
	@lintian --fail-on error,warning --tag-display-limit 0 build/deb/deb/libkivo-ui-dev_*_$$(dpkg --print-architecture).deb

clean:
	rm -rf build

# Every fuzz target for FUZZ_TIME seconds (default 60), all at once.
fuzz:
	@scripts/bootstrap fuzz
	@fuzz/run.sh

# CI's short form: every target for FUZZ_SMOKE_TIME seconds (default 60),
# then the corpus and seeds replayed under GCC's ASan+UBSan.
fuzz-smoke:
	@scripts/bootstrap fuzz
	@FUZZ_TIME=$${FUZZ_SMOKE_TIME:-60} fuzz/run.sh
	@fuzz/run.sh replay

# hello (ASan+UBSan build) driven through a FIFO touch node by a seeded random
# stream of gestures for SOAK_TIME seconds (default 600; SOAK_SEED,
# SOAK_WARMUP, SOAK_RSS_SLACK_KB): no crash, no sanitizer report, resident
# memory flat after the warm-up. A small quarantine keeps ASan's own memory
# from passing for growth.
soak: bootstrap
	$(call configure,asan)
	@cmake --build build/asan -j $(JOBS) --target soak_hello hello
	@ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=8:abort_on_error=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 build/asan/tests/soak/soak_hello

# The house style (.clang-format): `make format` rewrites the C and C++
# sources that do not follow it, `make format-check` lists them and fails.
format:
	@scripts/bootstrap format
	@JOBS=$(JOBS) scripts/format

format-check:
	@scripts/bootstrap format
	@JOBS=$(JOBS) scripts/format check
