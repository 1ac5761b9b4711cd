# mceval: build, run and test. The real build is CMake's; this wraps it.
#
# Each build directory belongs to one kind of build: build/ is the user's
# (make, make run), the test builds and the page have their own. The targets
# that build more of build/ (the page's tables, the package) wait for make's
# own build of it (all), so no two recipes build one directory at once,
# whatever make -j; and a plain make never takes on the test builds'
# settings, nor they its (make test-web puts build-web back as make web
# configures it). Each directory's settings are a CMake preset of the same
# kind (CMakePresets.json, cmake --list-presets); the directories here are
# the presets'.
BUILD_DIR = build
TEST_BUILD_DIR = build-test
CMAKE ?= cmake
CTEST ?= ctest
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = application key_decoder output_encoder summary_reader

# PACKAGE=FILE: the Debian package, and a file (or pattern) that shows it is there.
# The program itself keeps its copy of the screen with libvterm's static library.
BUILD_PACKAGES = cmake=/usr/bin/cmake g++=/usr/bin/g++ make=/usr/bin/make \
  libvterm-dev=/usr/lib/*/libvterm.a
TEST_PACKAGES = cmake=/usr/bin/cmake g++=/usr/bin/g++ make=/usr/bin/make \
  libgtest-dev=/usr/include/gtest/gtest.h libvterm-dev=/usr/lib/*/libvterm.a \
  locales=/usr/share/i18n/locales/ja_JP \
  clang=/usr/bin/clang++ clang-tidy=/usr/bin/clang-tidy \
  $(UNICODE_TEST_PACKAGES)
# Unicode's own normalization test, which the summary's NFC is checked
# against (bzip2 unpacks it).
UNICODE_TEST_PACKAGES = unicode-data=/usr/share/unicode/NormalizationTest.txt.bz2 bzip2=/usr/bin/bzcat
# The man page check and the package: mandoc and groff render the page,
# dpkg-shlibdeps computes the package's Depends, lintian is Debian's check
# of a package.
TEST_PACKAGES += mandoc=/usr/bin/mandoc groff-base=/usr/bin/groff dpkg-dev=/usr/bin/dpkg-shlibdeps \
  lintian=/usr/bin/lintian
# cpack reads the program with file(1) to hand it to dpkg-shlibdeps.
PACKAGE_PACKAGES = dpkg-dev=/usr/bin/dpkg-shlibdeps file=/usr/bin/file
# arm64, cross-compiled here: Debian's cross compiler, qemu-user to run what
# it builds, and what its package's tests use. Its libraries are unpacked
# into a root of their own (tools/target-sysroot), never installed.
ARM64_PACKAGES = g++-aarch64-linux-gnu=/usr/bin/aarch64-linux-gnu-g++ qemu-user=/usr/bin/qemu-aarch64 \
  dpkg-dev=/usr/bin/dpkg-shlibdeps file=/usr/bin/file mandoc=/usr/bin/mandoc groff-base=/usr/bin/groff \
  lintian=/usr/bin/lintian
ARM64_BUILD_DIR = build-arm64
ARM64_SYSROOT = build-arm64-sysroot
FUZZ_PACKAGES = clang=/usr/bin/clang++ \
  'libclang-rt-dev=/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'

# The page: emscripten, the browser its tests drive; the font it embeds,
# fontTools with brotli to cut it down to WOFF2, and rsvg-convert to draw the
# site's icons. Debian's Node.js and npm are JS_PACKAGES: with them npm ci
# brings the Node.js that runs the page's tools (NODE), pinned in
# package-lock.json, since Debian 12's own (18) is older than the tools
# support.
JS_PACKAGES = nodejs=/usr/bin/node npm=/usr/bin/npm
# The package is named for the machine's processor; Debian's npm links no
# command named node, so it is run from its package.
NODE = $(CURDIR)/node_modules/node-linux-$(patsubst x86_64,x64,$(patsubst aarch64,arm64,$(shell uname -m)))/bin/node
WEB_PACKAGES = emscripten=/usr/bin/em++ chromium-headless-shell=/usr/bin/chromium-headless-shell \
  fonts-morisawa-bizud-gothic=/usr/share/fonts/truetype/bizud-gothic/BIZUDGothic-Regular.ttf \
  python3-fonttools=/usr/lib/python3/dist-packages/fontTools/subset/__init__.py \
  python3-brotli='/usr/lib/python3/dist-packages/_brotli*.so' \
  librsvg2-bin=/usr/bin/rsvg-convert
# The other engines the page is tested in: WebKitGTK through its WebDriver
# and Firefox ESR, each in a window on Xvfb; xclip puts a paste on that
# display's clipboard; xauth is what xvfb-run needs to run a browser there by hand.
WEB_PACKAGES += webkit2gtk-driver=/usr/bin/WebKitWebDriver firefox-esr=/usr/bin/firefox-esr \
  xvfb=/usr/bin/Xvfb xclip=/usr/bin/xclip xauth=/usr/bin/xauth
# The layout check pins the formatter's version (.clang-format).
FORMAT_PACKAGES = clang-format-14=/usr/bin/clang-format-14
SHELL_LINT_PACKAGES = shellcheck=/usr/bin/shellcheck
# Everything make test needs, installed by one install before anything runs
# side by side: the packages and the page of both architectures, their tests.
ALL_TEST_PACKAGES = $(TEST_PACKAGES) $(PACKAGE_PACKAGES) $(ARM64_PACKAGES) $(JS_PACKAGES) $(WEB_PACKAGES) \
  $(FORMAT_PACKAGES) $(SHELL_LINT_PACKAGES)
WEB_BUILD_DIR = build-web
# Debian's emscripten finds its acorn module there.
WEB_ENV = NODE_PATH=/usr/share/nodejs

# Configures a build directory from its preset unless it already holds a
# configured build; a configure that failed leaves no Makefile, so it is
# tried again.
# $(call configure,DIR,PRESET)
configure = test -f $(1)/Makefile || $(CMAKE) --preset $(2)

.PHONY: all run test test-deps test-packages test-fresh test-main test-build test-sanitized test-sanitized-e2e test-clang test-fallback test-reproducible deps build-deps \
  arm64-build package-arm64 test-arm64 bench fuzz tidy format-check lint-shell clean \
  web web-deps js-deps web-tables test-web tidy-web lint-web unit-web screenshots bench-web package

all: build-deps
	@$(call configure,$(BUILD_DIR),default)
	$(CMAKE) --build --preset default -j $(JOBS)

run: all
	$(BUILD_DIR)/mceval

deps:
	@./tools/need-packages $(TEST_PACKAGES)

test-deps:
	@./tools/need-packages $(ALL_TEST_PACKAGES)
	$(MAKE) js-deps

# The Debian packages make test installs, a name a line: the README names
# each (tests/release/check_packages_documented.sh).
test-packages:
	@printf '%s\n' $(sort $(foreach pair,$(ALL_TEST_PACKAGES),$(firstword $(subst =, ,$(pair)))))

build-deps:
	@./tools/need-packages $(BUILD_PACKAGES)

# The page's JavaScript linted and laid out as its configs say, and its unit
# tests, the sources' layout, the shell scripts checked, the whole suite on
# the GCC build, the unit tests and the end-to-end cases again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the Clang build with its
# unit tests, the build with the POSIX fallbacks, and clang-tidy over the
# sources.
test: test-deps
	$(MAKE) lint-web unit-web format-check lint-shell test-main test-sanitized test-sanitized-e2e test-clang \
	  test-fallback tidy test-reproducible test-arm64
	$(MAKE) test-web

# The test builds are configured again each time, so that libraries installed
# since the last configure are found and a directory configured before keeps
# the test settings.
test-main: test-build
	$(CTEST) --preset test -j $(JOBS)

# The GCC test build, which test-main and tidy share: make builds a
# prerequisite once, so they never build it at the same time. Its tests
# include the man page's and the packages'.
test-build: deps
	$(CMAKE) --preset test
	$(CMAKE) --build --preset test -j $(JOBS)

test-sanitized: deps
	$(CMAKE) --preset sanitized
	$(CMAKE) --build --preset sanitized -j $(JOBS)
	$(CTEST) --preset sanitized -j $(JOBS)

# The end-to-end cases on the program and the stand-in built with both
# sanitizers, so that the terminal code runs under them too. GCC's
# -Wmaybe-uninitialized misfires on std::regex (which the cases use) once
# the address sanitizer instruments it; the test build keeps that warning.
test-sanitized-e2e: deps
	$(CMAKE) --preset sanitized-e2e
	$(CMAKE) --build --preset sanitized-e2e -j $(JOBS)
	$(CTEST) --preset sanitized-e2e -j $(JOBS)

# The preset's CXX is read only when build-clang is first configured; later
# configures keep the compiler they found.
test-clang: deps
	$(CMAKE) --preset clang
	$(CMAKE) --build --preset clang -j $(JOBS)
	$(CTEST) --preset clang -j $(JOBS)

# The plain POSIX calls that stand in for ppoll and pipe2 where a system
# lacks them (macOS), forced here so that they are built and tested on every
# run.
test-fallback: deps
	$(CMAKE) --preset fallback
	$(CMAKE) --build --preset fallback -j $(JOBS)
	$(CTEST) --preset fallback -j $(JOBS)

# build/mceval_<version>_<arch>.deb, build/mceval-<version>-<system>-<arch>.tar.gz
# and build/SHA256SUMS, the same bytes from the same commit wherever it is
# built: cpack writes the .deb's members with the modes the umask gives, so
# it is given the usual one.
PACKAGE = umask 022 && $(CMAKE) --build --preset $(1) -j $(JOBS) --target package
package: all
	@./tools/need-packages $(PACKAGE_PACKAGES)
	$(call PACKAGE,default)

# Two clones of this commit at different paths, each making the packages and
# the page: the same bytes from both. What both clones need is installed
# here first, so that they never install at once.
test-reproducible: build-deps
	@./tools/need-packages $(PACKAGE_PACKAGES) $(ARM64_PACKAGES) $(JS_PACKAGES) $(WEB_PACKAGES)
	sh tests/release/check_reproducible.sh . build-reproducible $(JOBS)

# make test as a newcomer runs it, in a minimal Debian 12 root made for it
# with mmdebstrap (tools/test-fresh; as root): many minutes, so not part of
# make test. Run it before landing a change to how the project installs or
# builds.
# FRESH_TARGETS=web (say) makes that target first instead, to show that
# it too installs what it needs.
FRESH_ROOT ?= /var/tmp/mceval-fresh-root
FRESH_TARGETS ?= test
test-fresh:
	./tools/test-fresh . $(FRESH_ROOT) $(FRESH_TARGETS)

# ---- arm64 ------------------------------------------------------------------

# The arm64 build, with the host build's code page 932 tables (their
# generator is a host tool) and its unit tests.
arm64-build: web-tables
	@./tools/need-packages $(ARM64_PACKAGES)
	@./tools/target-sysroot arm64 $(ARM64_SYSROOT)
	$(CMAKE) --preset arm64
	$(CMAKE) --build --preset arm64 -j $(JOBS)

# build-arm64/mceval_<version>_arm64.deb, its .tar.gz and SHA256SUMS.
package-arm64: arm64-build
	$(call PACKAGE,arm64)

# Its unit tests and its package's under qemu-user, then, from the host's
# test build, its output held against the host program's byte for byte and
# the end-to-end cases on its programs, each run under qemu-user. A case an
# emulator cannot run is skipped, and why is printed here.
test-arm64: arm64-build test-build
	$(CTEST) --preset arm64 -j $(JOBS)
	$(CTEST) --preset arm64-e2e -j $(JOBS)
	@awk '/: Skipped$$/ { getline why; getline name; sub(/^\[  SKIPPED \] /, "", name); sub(/ \(.*/, "", name); \
	  print "skipped on arm64: " name ": " why }' $(TEST_BUILD_DIR)/Testing/Temporary/LastTest.log

# The benchmarks need no GoogleTest, and build no tests.
bench: build-deps
	@$(call configure,build-bench,bench)
	$(CMAKE) --build --preset bench -j $(JOBS)
	./build-bench/bench/run-benchmarks
	$(MAKE) bench-web

# Each target runs for FUZZ_SECONDS on a scratch corpus seeded from fuzz/corpus.
fuzz: build-deps
	@./tools/need-packages $(FUZZ_PACKAGES)
	@$(call configure,build-fuzz,fuzz)
	$(CMAKE) --build --preset fuzz -j $(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t && \
	  echo "fuzzing $$t for $(FUZZ_SECONDS) s" && \
	  ./build-fuzz/fuzz/$${t}_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=1024 -timeout=10 \
	    -print_final_stats=1 build-fuzz/corpus/$$t fuzz/corpus/$$t > build-fuzz/$$t.log 2>&1 \
	    || { tail -40 build-fuzz/$$t.log; exit 1; }; \
	  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' build-fuzz/$$t.log; \
	done

tidy: test-build
	./tools/run-tidy $(TEST_BUILD_DIR) $(JOBS)

# The C and C++ sources laid out as .clang-format says; changes nothing.
format-check:
	@./tools/need-packages $(FORMAT_PACKAGES)
	./tools/check-format

# ShellCheck over every shell script git tracks (told by its first line:
# the tools, the tests' scripts, CI's, the benchmarks' template); changes
# nothing.
lint-shell:
	@./tools/need-packages $(SHELL_LINT_PACKAGES)
	git ls-files -z | xargs -0 awk 'FNR == 1 && /^#!.*[\/ ](ba|da)?sh( |$$)/ { print FILENAME } { nextfile }' | \
	  xargs -d '\n' shellcheck

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) build-sanitized build-sanitized-e2e build-clang build-bench build-fuzz build-fallback $(WEB_BUILD_DIR) \
	  build-reproducible $(ARM64_BUILD_DIR) $(ARM64_SYSROOT) $(ARM64_SYSROOT).apt

# ---- the page ---------------------------------------------------------------

web-deps: js-deps
	@./tools/need-packages $(WEB_PACKAGES)

# Node.js and the packages of package-lock.json: the bundler, the linter and
# the formatter, the terminal, the browser driver.
js-deps:
	@./tools/need-packages $(JS_PACKAGES)
	@test node_modules/.package-lock.json -nt package-lock.json || npm ci --no-audit --no-fund

# ESLint (eslint.config.mjs) and Prettier (.prettierrc.json) over the page's
# JavaScript, its tools and its tests; changes nothing.
lint-web: js-deps
	$(NODE) node_modules/.bin/eslint --max-warnings 0 .
	$(NODE) node_modules/.bin/prettier --check --log-level warn .
	$(NODE) node_modules/.bin/tsc -p tsconfig.json

# The unit tests of the page's pure functions: Node.js alone, no browser and
# no build.
unit-web: js-deps
	$(NODE) --import ./tests/web/unit/shared_stand_in.mjs --test tests/web/unit/*.test.mjs

# The code page 932 tables come from the host build (build/, made by all):
# their generator is a host tool.
web-tables: all

# The web preset names the host build's tables; emcmake brings emscripten's
# toolchain.
WEB_CONFIGURE = $(WEB_ENV) emcmake $(CMAKE) --preset web

# build-web/mceval.html, and the short-pause mceval_fastpause.html the tests
# drive.
web: web-deps web-tables
	@test -f $(WEB_BUILD_DIR)/Makefile || $(WEB_CONFIGURE)
	$(WEB_ENV) $(CMAKE) --build --preset web -j $(JOBS)

# clang-tidy over the page's C++, as emscripten compiles it.
TIDY_WEB = clang-tidy -p $(WEB_BUILD_DIR) --quiet --warnings-as-errors='*' \
  --extra-arg=--target=wasm32-unknown-emscripten \
  --extra-arg=--sysroot=$$($(WEB_ENV) em-config CACHE)/sysroot \
  console/browser_console.cpp console/browser_host.cpp console/encoding/no_converter.cpp web/main.cpp \
  web/records_view.cpp web/shared_constants.cpp

# The page built with warnings as errors, in headless Chromium (and the
# cases every engine runs in WebKitGTK and Firefox too), held against
# the terminal version's screens (a tool of the test build), and clang-tidy
# over its C++. Whatever the outcome, build-web is configured again as make
# web configures it (warnings stay warnings); its next build rebuilds the C++.
test-web: web-deps web-tables test-build
	$(WEB_CONFIGURE) -DMCEVAL_WERROR=ON
	{ $(WEB_ENV) $(CMAKE) --build --preset web -j $(JOBS) && \
	  MCEVAL_TERMINAL_SCREENS=$(TEST_BUILD_DIR)/tests/web/mceval_terminal_screens $(NODE) --test tests/web/*.test.mjs && \
	  $(TIDY_WEB); }; status=$$?; \
	$(WEB_CONFIGURE) -DMCEVAL_WERROR=OFF > /dev/null; exit $$status

tidy-web: web
	$(TIDY_WEB)

# The page draws with its own font: the pictures need no font of the system's.
# The README's go to doc/, those of the page where it is most crowded (small
# phones zoomed in) to the build directory.
screenshots: web
	$(NODE) tests/web/screenshots.mjs doc $(WEB_BUILD_DIR)/screenshots

bench-web: web
	$(NODE) bench/web_bench.mjs
