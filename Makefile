# The two commands of the README, and a few more for development.
#   make run    install what is missing, build the program, start it
#   make test   install what is missing, build everything, run every test
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PROGRAM_TARGET := quillmarsh-rarivuzaz
PROGRAM := $(BUILD_DIR)/$(PROGRAM_TARGET)

.PHONY: all deps configure build program run test package release-check bench fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS); fi

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The program and its interface only; the tests and benchmarks wait for
# `make test` and `make bench`.
program: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target $(PROGRAM_TARGET)

run: program
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
	  exec $(PROGRAM) $(ARGS); \
	else \
	  echo "no display: starting under xvfb-run"; \
	  exec xvfb-run -a -s "-screen 0 1920x1080x24" $(PROGRAM) $(ARGS); \
	fi

# The interface's lint runs beside its tests and fails on any warning.
# The last line counts the skipped tests by reason (scripts/count-skips);
# under CI=true a test that cannot run here fails instead. A test that fails
# runs once more: the desktop tests share the machine with every other test,
# and a fault that is ours fails both runs (the first run's output stays in
# the log).
REPORTS := $(abspath $(BUILD_DIR))/test-reports
test: build
	@rm -rf $(REPORTS) && mkdir -p $(REPORTS)
	@status=0; \
	(cd $(BUILD_DIR) && GTEST_OUTPUT=xml:$(REPORTS)/ QM_TEST_REPORTS=$(REPORTS) \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 --repeat until-pass:2 --output-junit $(REPORTS)/ctest.xml) || status=1; \
	if [ -f webui/package.json ]; then \
	  (cd webui && npm run lint --silent) || status=1; \
	  (cd webui && QM_COMMAND_TABLE_JSON=$(abspath $(BUILD_DIR))/command-table.json npm test --silent) || status=1; \
	fi; \
	scripts/count-skips $(REPORTS); \
	exit $$status

# The Debian package and the self-updating release, in
# $(BUILD_DIR)/release/<version>/ (scripts/make-package). RELEASE_KEY names
# the minisign secret key to sign with (else a throwaway key for tests),
# VERSION the version to release (else the project's).
package: configure
	@scripts/make-package --build-dir $(BUILD_DIR) --jobs $(JOBS) $(if $(RELEASE_KEY),--key $(RELEASE_KEY)) \
	  $(if $(VERSION),--version $(VERSION))

# What `make package` made, installed on a clean Debian 12 root and run
# there, with the next release for the updater (needs root).
release-check: build package
	@scripts/release-check --build-dir $(BUILD_DIR) --packaged $(if $(RELEASE_KEY),--key $(RELEASE_KEY))

bench: build
	@scripts/run-benchmarks $(BUILD_DIR)

fuzz: deps
	@scripts/run-fuzzers

clean:
	rm -rf $(BUILD_DIR)
