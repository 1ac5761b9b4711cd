# mceval: build, run and test. The real build is CMake's; this wraps it.
BUILD_DIR ?= build
CMAKE ?= cmake
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = application input_decoder output_encoder

# PACKAGE=FILE: the Debian package, and a file (or pattern) that shows it is there.
# The program itself keeps its copy of the screen with libvterm's static library.
BUILD_PACKAGES = cmake=/usr/bin/cmake g++=/usr/bin/g++ make=/usr/bin/make \
  libvterm-dev=/usr/lib/*/libvterm.a
TEST_PACKAGES = cmake=/usr/bin/cmake g++=/usr/bin/g++ make=/usr/bin/make \
  libgtest-dev=/usr/include/gtest/gtest.h libvterm-dev=/usr/include/vterm.h \
  pkg-config=/usr/bin/pkg-config locales=/usr/share/i18n/locales/ja_JP \
  clang=/usr/bin/clang++ clang-tidy=/usr/bin/clang-tidy
FUZZ_PACKAGES = clang=/usr/bin/clang++ \
  'libclang-rt-dev=/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'

SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer

# Configures a build directory unless it already holds a configured build; a
# configure that failed leaves no Makefile, so it is tried again.
# $(call configure,DIR,CMAKE ARGUMENTS,ENVIRONMENT)
configure = test -f $(1)/Makefile || $(3) $(CMAKE) -S . -B $(1) $(2)

.PHONY: all run test test-main test-sanitized test-clang deps build-deps bench fuzz tidy clean

all: build-deps
	@$(call configure,$(BUILD_DIR))
	$(CMAKE) --build $(BUILD_DIR) -j $(JOBS)

run: all
	$(BUILD_DIR)/mceval

deps:
	@./tools/need-packages $(TEST_PACKAGES)

build-deps:
	@./tools/need-packages $(BUILD_PACKAGES)

# The whole suite on the GCC build, the unit tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer, the Clang build with its unit tests, and
# clang-tidy over the sources.
test: deps
	$(MAKE) test-main test-sanitized test-clang tidy

# Configured again each time, so that libraries installed since the last
# configure are found; every test is required.
test-main:
	$(CMAKE) -S . -B $(BUILD_DIR) -DMCEVAL_REQUIRE_TESTS=ON
	$(CMAKE) --build $(BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-sanitized:
	@$(call configure,build-sanitized,-DMCEVAL_E2E=OFF -DMCEVAL_REQUIRE_TESTS=ON \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)")
	$(CMAKE) --build build-sanitized -j $(JOBS)
	ctest --test-dir build-sanitized --output-on-failure -j $(JOBS)

test-clang:
	@$(call configure,build-clang,-DMCEVAL_E2E=OFF -DMCEVAL_REQUIRE_TESTS=ON,CXX=clang++)
	$(CMAKE) --build build-clang -j $(JOBS)
	ctest --test-dir build-clang --output-on-failure -j $(JOBS)

# The benchmarks need no GoogleTest, and build no tests.
bench: build-deps
	@$(call configure,build-bench,-DCMAKE_BUILD_TYPE=Release -DMCEVAL_BENCH=ON -DMCEVAL_TESTS=OFF)
	$(CMAKE) --build build-bench -j $(JOBS)
	./build-bench/bench/run-benchmarks

# Each target runs for FUZZ_SECONDS on a scratch corpus seeded from fuzz/corpus.
fuzz: build-deps
	@./tools/need-packages $(FUZZ_PACKAGES)
	@$(call configure,build-fuzz,-DMCEVAL_TESTS=OFF -DMCEVAL_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link$(,)address$(,)undefined -fno-sanitize-recover=undefined",CXX=clang++)
	$(CMAKE) --build build-fuzz -j $(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t && \
	  echo "fuzzing $$t for $(FUZZ_SECONDS) s" && \
	  ./build-fuzz/fuzz/$${t}_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=1024 -timeout=10 \
	    -print_final_stats=1 build-fuzz/corpus/$$t fuzz/corpus/$$t > build-fuzz/$$t.log 2>&1 \
	    || { tail -40 build-fuzz/$$t.log; exit 1; }; \
	  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' build-fuzz/$$t.log; \
	done

tidy: all
	./tools/run-tidy $(BUILD_DIR) $(JOBS)

clean:
	rm -rf $(BUILD_DIR) build-sanitized build-clang build-bench build-fuzz

, := ,
