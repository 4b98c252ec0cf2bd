# The two ways in: `make run` builds and starts Porthaul, `make test` builds
# and runs every test. Both install what they need with apt-get when it is
# missing (run as root on Debian).
BUILD ?= build
JOBS ?= $(shell nproc)
BUILD_PACKAGES = g++ cmake make pkg-config libncurses-dev
TEST_PACKAGES = $(BUILD_PACKAGES) libgtest-dev libgmock-dev libvterm-dev lrzsz util-linux ncurses-base ncurses-term binutils bash

.PHONY: run test build build-deps test-deps fuzz fuzz-deps clean

# The fuzz targets: clang with its libFuzzer runtime (named after clang's
# version), run FUZZ_SECONDS each.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
CLANG_RUNTIME = $(shell v=$$(apt-cache depends clang 2>/dev/null | sed -n 's/.*Depends: clang-\([0-9][0-9]*\)$$/\1/p' | head -1); [ -n "$$v" ] && echo libclang-rt-$$v-dev)
FUZZ_PACKAGES = $(TEST_PACKAGES) clang $(CLANG_RUNTIME)

define install_missing
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi
endef

build-deps:
	$(call install_missing,$(BUILD_PACKAGES))

test-deps:
	$(call install_missing,$(TEST_PACKAGES))

fuzz-deps:
	$(call install_missing,$(FUZZ_PACKAGES))

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build-deps
	$(MAKE) --no-print-directory build CMAKE_FLAGS="-DPORTHAUL_TESTS=OFF"
	./$(BUILD)/porthaul $(ARGS)

test: test-deps
	$(MAKE) --no-print-directory build CMAKE_FLAGS="-DPORTHAUL_TESTS=ON $(CMAKE_FLAGS)"
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

fuzz: fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPORTHAUL_FUZZ=ON -DPORTHAUL_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	tools/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
