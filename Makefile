# The two commands of the README, and the builds they stand on.
SHELL := /bin/bash
PRESETS := release asan tsan windows fuzz

# Parts to build and test without on purpose, e.g. WITHOUT=frei0r,host-clients
# (also gstreamer, shotcut, obs, debian-package);
# without it, a part whose headers or programs are missing fails make test.
WITHOUT ?=
comma := ,

.PHONY: all deps test demo gallery golden frei0r fuzz format-check build-% configure-% test-% clean

all: build-release

deps:
	@scripts/install-deps

# Configure output goes to build/<preset>.configure.log; the terminal gets the
# few lines that say what this build makes and tests, and what it lacks (or
# all of it when configuring fails).
configure-%: deps
	@mkdir -p build
	@if cmake --preset $* -DORNAVEL_WITHOUT="$(subst $(comma),;,$(WITHOUT))" $(if $(WERROR),-DORNAVEL_WERROR=$(WERROR)) \
	  >build/$*.configure.log 2>&1; then \
	  sed -n 's/^-- ornavel: /$*: /p' build/$*.configure.log; \
	else \
	  cat build/$*.configure.log; exit 1; \
	fi

build-%: configure-%
	@cmake --build --preset $*

test-%: build-%
	@ctest --preset $*

# make test builds with warnings as errors (WERROR=ON, kept in each preset's
# cache); a plain build leaves ORNAVEL_WERROR as it is (off in a new one).
test: WERROR = ON
test: deps $(addprefix test-,$(PRESETS))
	@echo "make test: all presets passed ($(PRESETS))$(if $(WITHOUT), without $(WITHOUT) on purpose)"

# The C and C++ sources against .clang-format (scripts/check-format): what
# the branch changed since main, or with FORMAT=all every source but those
# in scripts/format-pending, which wait for a whole-tree reformat.
format-check:
	@scripts/check-format $(if $(filter all,$(FORMAT)),,--changed)

# A still and a short clip into out/; INPUT=picture renders that instead of
# the built-in test pattern.
demo: build-release
	@scripts/demo

# The nine styles on one labelled sheet, docs/styles.png (committed).
gallery: build-release
	@scripts/gallery

# Makes the golden pictures under tests/golden/ again, on purpose only: look
# at every one before committing them.
golden: build-release
	@ORNAVEL_REGENERATE_GOLDEN=1 build/release/bin/ornavel_cli_tests --gtest_filter='Renders/Golden.*' \
	  | grep -E 'wrote|FAILED' || true

# Benchmarks of the release build, never part of make test: the per-pixel
# routines, the floor, whole frames on 1 thread and more, the instruction
# counts of the still routine, the peak memory of a 4K float render, and
# whole renders of a movie next to ffmpeg doing the same with no effect, and
# one 1080p frame of the OBS filter in libobs (readback, render, upload). A
# table on the terminal, everything in out/bench.json. BENCH_FILTER picks
# benchmarks by a regular expression of their names (e.g. BENCH_FILTER=routine);
# each runs BENCH_REPETITIONS times and the median counts, since other work on
# the machine disturbs single runs.
BENCH_FILTER ?= all
BENCH_REPETITIONS ?= 3
.PHONY: bench
bench: build-release
	@mkdir -p out
	@build/release/bin/ornavel_bench --benchmark_out=out/bench.json --benchmark_out_format=json \
	  --benchmark_filter='$(BENCH_FILTER)' --benchmark_repetitions=$(BENCH_REPETITIONS) \
	  --benchmark_report_aggregates_only=true
	@bench/callgrind-still --json out/bench-callgrind.json build/release
	@bench/peak-memory --json out/bench-memory.json build/release
	@bench/end-to-end --json out/bench-end-to-end.json --repetitions $(BENCH_REPETITIONS) build/release
	@if [ -x build/release/bin/ornavel_obs_bench ]; then \
	  xvfb-run -a build/release/bin/ornavel_obs_bench build/release/bin/VQOrnavel.so --json out/bench-obs.json; \
	fi
	@bench/summarize.py out

# The frei0r filter for ffmpeg and MLT: build/release/bin/frei0r/vq_ornavel.so
# (point FREI0R_PATH at that folder) and the module it drives.
frei0r: configure-release
	@cmake --build --preset release --target vq_ornavel

# Grows a corpus of its own (fuzz/corpus-new, not committed) from the committed
# one for FUZZ_SECONDS; what it finds lands in out/fuzz/. FUZZ_JOBS > 1 runs
# that many fuzzing processes side by side.
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 1
fuzz: build-fuzz
	@mkdir -p fuzz/corpus-new out/fuzz
	build/fuzz/bin/ornavel_fuzz_main_entry -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=4096 \
		-print_final_stats=1 -artifact_prefix=out/fuzz/ $(if $(filter-out 1,$(FUZZ_JOBS)),-fork=$(FUZZ_JOBS)) \
		fuzz/corpus-new fuzz/corpus

# The Debian packages out/ornavel_<version>_amd64.deb and ornavel-obs_<version>_amd64.deb
# (the OBS filter, with libobs), and the Windows zip
# out/VQOrnavel-<version>-windows-x64.zip, made by CPack from the release and
# the windows build.
.PHONY: package package-windows
package: build-release
	@mkdir -p out
	@cd build/release && cpack -G DEB -B packages >/dev/null
	@cp build/release/packages/ornavel*_amd64.deb out/ && ls out/ornavel*_amd64.deb

package-windows: build-windows
	@mkdir -p out
	@cd build/windows && cpack -G ZIP -B packages >/dev/null
	@cp build/windows/packages/VQOrnavel-*-windows-x64.zip out/ && ls out/VQOrnavel-*-windows-x64.zip

clean:
	rm -rf build out
