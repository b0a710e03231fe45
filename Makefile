# `make run` builds the program alone and starts it; `make test` builds every target (the
# program, the tests and their helpers, the benches, the fuzz targets) and runs every test
# headless; `make fuzz` builds the same and runs each fuzz target for FUZZ_SECONDS;
# `make sanitize` builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# a build folder of their own and runs them; `make tsan` builds them with ThreadSanitizer in
# another and runs the suites that use threads; `make check-format` checks the formatting.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
ARGS ?=
# Extra options for the configure step, such as -DORVANE_WERROR=ON.
CMAKE_ARGS ?=
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
SANITIZE_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
# The sanitizers' runtime is clang 19's; its reports are read with its own symbolizer, and
# the thread checker's suppressions match only the function names that one gives.
SYMBOLIZER ?= /usr/lib/llvm-19/bin/llvm-symbolizer
# The suites whose code runs on more than one thread: the executor and background pool, and
# what reads pipes, files or sockets on workers (chat store, language-server and MCP
# clients, git, processes, terminals, search, fetch).
TSAN_SUITES ?= Executor ChatStoreTest ChatReader ChatStreamTest Lsp.* LanguageServer.* \
  Mcp.* GitRunner GitRunPair GitRefreshTest Process ProcessClock Pty InPlaceKill Terminal.* \
  SearchTest SearchTool WalkTest FindFiles FetchUrlTest CurlLoader SettingsBackground \
  SavedStoreTest Channel RunCommand FakeServer Clangd Files/FarJump
space := $(subst ,, )

.PHONY: deps configure build run test fuzz sanitize tsan check-format clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
	  $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The program starts no program of its own build, so it alone is built.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target orvane
	$(BUILD)/orvane $(ARGS)

test: build
	@cmake --build $(BUILD) -j $(JOBS) --target fuzz_targets
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ../scripts/keep-home ctest --output-on-failure --timeout 300 -j $(JOBS)

fuzz: build
	@cmake --build $(BUILD) -j $(JOBS) --target fuzz_targets
	@FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run.sh $(BUILD)

# Leak checking is off: memory the libraries hold until exit would drown the findings.
sanitize:
	@scripts/install-deps sanitize
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++-19 -DORVANE_SANITIZE=ON -DORVANE_FUZZ=OFF >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target orvane_tests
	cd $(SANITIZE_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS="detect_leaks=0 external_symbolizer_path=$(SYMBOLIZER)" \
	  UBSAN_OPTIONS="print_stacktrace=1 external_symbolizer_path=$(SYMBOLIZER)" ../scripts/keep-home ctest --output-on-failure --timeout 600 -j $(JOBS)

# A race reported fails the test it ran in; second_deadlock_stack names both locks' takers.
tsan:
	@scripts/install-deps sanitize
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++-19 -DORVANE_TSAN=ON -DORVANE_FUZZ=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target orvane_tests
	cd $(TSAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp external_symbolizer_path=$(SYMBOLIZER)" \
	  ../scripts/keep-home ctest --output-on-failure --timeout 600 -j $(JOBS) -R '^($(subst $(space),|,$(strip $(TSAN_SUITES))))[./]'

check-format:
	@scripts/check-format

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD)
