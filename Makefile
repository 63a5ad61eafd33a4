# make run     - set up, build and start Moravelle
# make demo    - the same on virtual monitors (no Bluetooth needed)
# make test    - set up, build and run every test
# make check   - make test, then formatting, linters and clang-tidy (what CI runs)
# make package - build the .deb (moravelle_{version}_{arch}.deb in the build folder)
# make bench   - build and run the benchmarks

BUILD ?= build
JOBS ?= $(shell nproc)
# Warnings fail the build as they fail CI, so both compile the same commands and share the compiler
# cache; MORAVELLE_WERROR=OFF keeps them warnings.
MORAVELLE_WERROR ?= ON

.PHONY: setup ui build run demo test check bench package clean

setup:
	./scripts/setup.sh

ui: setup
	./scripts/build-ui.sh

build: ui
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORAVELLE_WERROR=$(MORAVELLE_WERROR)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./scripts/run.sh $(BUILD)

demo: build
	MORAVELLE_BLE_BACKEND=sim MORAVELLE_SIM_SCENARIO=$(CURDIR)/docs/demo-scenario.json ./scripts/run.sh $(BUILD)

test: build
	./scripts/test.sh $(BUILD)

check: build
	./scripts/check.sh $(BUILD)

package: build
	cmake --build $(BUILD) --target package

bench: build
	./scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) ui/dist
