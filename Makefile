# The two commands of the README, and the builds they stand on.
SHELL := /bin/bash
PRESETS := release asan windows

.PHONY: all deps test demo build-% test-% clean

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

clean:
	rm -rf build out
