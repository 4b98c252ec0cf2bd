# `make` builds the release programs (build-release/); `make install` and
# `make uninstall` put them under PREFIX (default /usr/local; DESTDIR for a
# staging root); `make deb` builds the Debian package and checks it with
# lintian. The two ways in for development: `make run` builds and starts
# Porthaul, `make test` builds and runs every test; `make fuzz` runs every
# fuzz target for FUZZ_SECONDS. Each installs what it
# needs with apt-get when it is missing (as root; anyone else is told the
# command).
BUILD ?= build
RELEASE_BUILD ?= build-release
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc)
BUILD_PACKAGES = g++ cmake make pkg-config libncurses-dev gzip
TEST_PACKAGES = $(BUILD_PACKAGES) libgtest-dev libgmock-dev libvterm-dev lrzsz util-linux ncurses-base ncurses-term binutils bash man-db strace \
  openssh-server openssh-client tmux screen
DEB_PACKAGES = $(BUILD_PACKAGES) dpkg-dev lintian

# The fuzz targets: clang with its libFuzzer runtime (named after clang's
# version), run FUZZ_SECONDS each.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
CLANG_RUNTIME = $(shell v=$$(apt-cache depends clang 2>/dev/null | sed -n 's/.*Depends: clang-\([0-9][0-9]*\)$$/\1/p' | head -1); [ -n "$$v" ] && echo libclang-rt-$$v-dev)
FUZZ_PACKAGES = $(TEST_PACKAGES) clang $(CLANG_RUNTIME)

# The release build: optimised, no tests, hardened as Debian builds its
# programs.
RELEASE_FLAGS = -DCMAKE_BUILD_TYPE=Release -DPORTHAUL_TESTS=OFF -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS="-D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now"

# What `make install` puts under the prefix, for `make uninstall`.
INSTALLED_FILES = bin/porthaul libexec/porthaul/DSZ \
  share/man/man1/porthaul.1.gz share/man/man1/DSZ.1.gz \
  share/doc/porthaul/README.md share/doc/porthaul/LICENSE
OWN_DIRECTORIES = libexec/porthaul share/doc/porthaul

.PHONY: all release run test build build-deps test-deps deb-deps fuzz-deps fuzz install uninstall deb clean

all: release

# Names the missing packages; installs them as root, else says how and
# stops with status 2.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" != 0 ]; then \
	    echo "Missing packages:$$missing" >&2; \
	    echo "Install them as root, then run make again:" >&2; \
	    echo "  apt-get update && apt-get install$$missing" >&2; \
	    exit 2; \
	  fi; \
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

deb-deps:
	$(call install_missing,$(DEB_PACKAGES))

release: build-deps
	cmake -S . -B $(RELEASE_BUILD) $(RELEASE_FLAGS)
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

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

# INSTALL_FROM names a build tree to install instead of building the release.
install: $(if $(INSTALL_FROM),,release)
	DESTDIR="$(DESTDIR)" cmake --install $(or $(INSTALL_FROM),$(RELEASE_BUILD)) --prefix "$(PREFIX)" --strip

# Removes exactly the installed files and the directories of Porthaul's own;
# in a staging root (DESTDIR) also the directories left empty.
uninstall:
	rm -f $(addprefix "$(DESTDIR)$(PREFIX)"/,$(INSTALLED_FILES))
	@if [ -z "$(DESTDIR)" ]; then \
	  rmdir $(addprefix "$(PREFIX)"/,$(OWN_DIRECTORIES)) 2>/dev/null || true; \
	elif [ -d "$(DESTDIR)" ]; then \
	  cd "$(DESTDIR)" && for file in $(INSTALLED_FILES); do \
	    directory=$$(dirname "$(PREFIX)/$$file"); directory=$${directory#/}; \
	    if [ -d "$$directory" ]; then rmdir -p --ignore-fail-on-non-empty "$$directory"; fi; \
	  done; \
	fi

deb: deb-deps release
	packaging/deb/build-deb . $(RELEASE_BUILD) .
	lintian --fail-on error,warning --display-info porthaul_*.deb

clean:
	rm -rf $(BUILD) $(RELEASE_BUILD) $(FUZZ_BUILD) porthaul_*.deb
