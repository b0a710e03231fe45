# `make run` builds and starts the editor; `make test` builds and runs every test headless
# (and builds the fuzz targets); `make fuzz` runs each fuzz target for FUZZ_SECONDS;
# `make check-format` checks the formatting.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
ARGS ?=
# Extra options for the configure step, such as -DORVANE_WERROR=ON.
CMAKE_ARGS ?=
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: deps configure build run test fuzz check-format clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
	  $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/orvane $(ARGS)

test: build
	@cmake --build $(BUILD) -j $(JOBS) --target fuzz_targets
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j $(JOBS)

fuzz: build
	@cmake --build $(BUILD) -j $(JOBS) --target fuzz_targets
	@FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run.sh $(BUILD)

check-format:
	@scripts/check-format

clean:
	rm -rf $(BUILD)
