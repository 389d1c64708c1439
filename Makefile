# The two commands of the README, and the builds they stand on.
SHELL := /bin/bash
PRESETS := release asan windows

.PHONY: all deps test demo frei0r build-% test-% clean

all: build-release

deps:
	@scripts/install-deps

build-%: deps
	@cmake --preset $* >/dev/null
	@cmake --build --preset $*

test-%: build-%
	@ctest --preset $*

test: deps $(addprefix test-,$(PRESETS))
	@echo "make test: all presets passed ($(PRESETS))"

demo: build-release
	@echo "The renderer is not built yet."

# The frei0r filter for ffmpeg and MLT: build/release/bin/frei0r/vq_ornavel.so
# (point FREI0R_PATH at that folder) and the module it drives.
frei0r: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target vq_ornavel

clean:
	rm -rf build out
