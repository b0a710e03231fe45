# `make run` builds and starts the editor; `make test` builds and runs every test headless
# (and builds the fuzz targets); `make fuzz` runs each fuzz target for FUZZ_SECONDS;
# `make sanitize` builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# a build folder of their own and runs them; `make check-format` checks the formatting.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
ARGS ?=
# Extra options for the configure step, such as -DORVANE_WERROR=ON.
CMAKE_ARGS ?=
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
SANITIZE_BUILD ?= build-sanitize

.PHONY: deps configure build run test fuzz sanitize check-format clean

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

# Leak checking is off: memory the libraries hold until exit would drown the findings.
sanitize:
	@scripts/install-deps sanitize
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++-19 -DORVANE_SANITIZE=ON -DORVANE_FUZZ=OFF >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target orvane_tests
	cd $(SANITIZE_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure --timeout 600 -j $(JOBS)

check-format:
	@scripts/check-format

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
