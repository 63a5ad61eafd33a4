# make run   - set up, build and start Moravelle
# make demo  - the same on virtual monitors (no Bluetooth needed)
# make test  - set up, build and run every test
# make package - build the .deb (moravelle_{version}_{arch}.deb in the build folder)

BUILD ?= build
JOBS ?= $(shell nproc)
MORAVELLE_WERROR ?= OFF

.PHONY: setup ui build run demo test test-core test-ui bench package clean

setup:
	./scripts/setup.sh

ui: setup
	@if [ -f ui/package.json ]; then npm --prefix ui run build; fi

build: ui
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORAVELLE_WERROR=$(MORAVELLE_WERROR) \
	  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./scripts/run.sh $(BUILD)

demo: build
	MORAVELLE_BLE_BACKEND=sim MORAVELLE_SIM_SCENARIO=$(CURDIR)/docs/demo-scenario.json ./scripts/run.sh $(BUILD)

test: build
	./scripts/test.sh $(BUILD)

package: build
	cmake --build $(BUILD) --target package

bench: build
	./scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) ui/dist
