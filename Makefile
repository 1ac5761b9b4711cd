# mceval: build, run and test. The real build is CMake's; this wraps it.
BUILD_DIR ?= build
CMAKE ?= cmake
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = application input_decoder output_encoder

TEST_PACKAGES = cmake=/usr/bin/cmake g++=/usr/bin/g++ make=/usr/bin/make \
  libgtest-dev=/usr/include/gtest/gtest.h libvterm-dev=/usr/include/vterm.h \
  pkg-config=/usr/bin/pkg-config locales=/usr/share/i18n/locales/ja_JP clang-tidy=/usr/bin/clang-tidy \
  clang=/usr/bin/clang++
FUZZ_PACKAGES = clang=/usr/bin/clang++ \
  libclang-rt-dev=/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a

SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer

.PHONY: all configure run test test-main test-sanitized test-clang deps bench fuzz tidy clean

all: configure
	$(CMAKE) --build $(BUILD_DIR) -j $(JOBS)

configure:
	@test -f $(BUILD_DIR)/CMakeCache.txt || $(CMAKE) -S . -B $(BUILD_DIR)

run: all
	./$(BUILD_DIR)/mceval

deps:
	@./tools/need-packages $(TEST_PACKAGES)

# The whole suite on the GCC build, the unit tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer, the Clang build with its unit tests, and
# clang-tidy over the sources.
test: deps
	$(MAKE) test-main test-sanitized test-clang tidy

test-main: all
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-sanitized:
	@test -f build-sanitized/CMakeCache.txt || $(CMAKE) -S . -B build-sanitized -DMCEVAL_E2E=OFF \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)"
	$(CMAKE) --build build-sanitized -j $(JOBS)
	ctest --test-dir build-sanitized --output-on-failure -j $(JOBS)

test-clang:
	@test -f build-clang/CMakeCache.txt || CXX=clang++ $(CMAKE) -S . -B build-clang -DMCEVAL_E2E=OFF
	$(CMAKE) --build build-clang -j $(JOBS)
	ctest --test-dir build-clang --output-on-failure -j $(JOBS)

bench: deps
	@test -f build-bench/CMakeCache.txt || $(CMAKE) -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMCEVAL_BENCH=ON
	$(CMAKE) --build build-bench -j $(JOBS)
	./build-bench/bench/run-benchmarks build-bench

# Each target runs for FUZZ_SECONDS on a scratch corpus seeded from fuzz/corpus.
fuzz:
	@./tools/need-packages $(FUZZ_PACKAGES)
	@test -f build-fuzz/CMakeCache.txt || CXX=clang++ $(CMAKE) -S . -B build-fuzz -DMCEVAL_TESTS=OFF \
	  -DMCEVAL_FUZZ=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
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
