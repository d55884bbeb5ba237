# Two commands set everything up on a fresh Debian 12 machine:
#   make run    installs what building and running need, builds, starts the program
#   make test   installs that and what the tests add, then every test (normal
#               build, then the ASan + UBSan and TSan builds)
# The program as users build it (make run, install, package) is built in
# $(BUILD), without its tests and with warnings left as warnings, so that a
# newer compiler's new warning stops no one; the builds make test makes are
# separate and turn every warning into an error.
BUILD      ?= build
TEST_BUILD ?= build-test
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)

PREFIX     ?= /usr/local

.PHONY: all deps deps-test build build-test build-asan build-tsan run install package test test-fast \
        test-asan test-tsan format check-format lint clean bench

all: build

deps:
	@scripts/install-deps.sh

deps-test:
	@scripts/install-deps.sh --test

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DPIVEX_WERROR=OFF -DPIVEX_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-test: deps-test
	@cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Release -DPIVEX_WERROR=ON >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)

build-asan: deps-test
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPIVEX_SANITIZE=ON -DPIVEX_WERROR=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

# The engine, the document and pivex-batch under ThreadSanitizer, without
# Qt: the threads of a series run, and the signals that stop it.
build-tsan: deps-test
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPIVEX_WITH_QT=OFF -DPIVEX_WERROR=ON \
	  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
	  -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD)

# Installs pivex, pivex-batch, the menu entry, the icon and the manual pages
# under PREFIX.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian packages, $(BUILD)/pivex_VERSION_ARCH.deb (the window) and
# $(BUILD)/pivex-batch_VERSION_ARCH.deb (the command):
# apt-get install ./pivex-batch_….deb ./pivex_….deb
package: build
	@cd $(BUILD) && cpack -G DEB

test-fast: build-test
	@cd $(TEST_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	@cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# The package is made and checked by the normal test build only.
test-tsan: build-tsan
	@cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS) -E '^package$$'

# The sources as .clang-format lays them out, and the checks of .clang-tidy.
# One version of each tool, Debian 12's, so that a layout or a check does not
# change with the machine (scripts/lint.sh takes clang-tidy-14).
CLANG_FORMAT := clang-format-14
check-format: deps-test
	@$(CLANG_FORMAT) --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

lint: build-test
	@scripts/lint.sh $(TEST_BUILD)

test: check-format test-fast lint test-asan test-tsan

format:
	@$(CLANG_FORMAT) -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(ASAN_BUILD) $(TSAN_BUILD)

# Fuzzing: FUZZ_SECONDS per target (default 600), both targets at once.
FUZZ_SECONDS ?= 600
.PHONY: fuzz
fuzz: deps-test
	@FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run.sh

# The benchmark against the floor, ImageMagick and Pillow (not a test, not in
# CI): a Release build in $(BUILD), then bench/run_bench.py, which measures
# into bench/results.json, and bench/report_bench.py, which writes
# bench/results.md from it. BENCH_ARGS are passed on to the measuring step
# (e.g. --runs 3 --wait-idle 900).
BENCH_ARGS ?=
bench: deps-test
	@bench/install-deps.sh
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DPIVEX_WERROR=OFF -DPIVEX_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target bench_programs
	@python3 bench/run_bench.py --build $(BUILD) $(BENCH_ARGS)
	@python3 bench/report_bench.py
