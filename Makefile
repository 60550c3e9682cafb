# Thin wrapper over CMake. `make run` and `make test` work on a fresh Debian 12 machine.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench install clean

all: build

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only what a run needs: the installation disk and the platform, no test program.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target tocalis_disk
	./scripts/run-tocalis.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The platform's programs and library (WINHELP, PROGMAN, mmsystem) under the prefix, for every
# user; INSTALL puts them in place for the user who runs it in any case.
install: build
	cmake --install $(BUILD)

bench: build
	./bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
