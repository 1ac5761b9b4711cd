# mceval: build, run and test. The real build is CMake's; this only wraps it.
BUILD_DIR ?= build
CMAKE ?= cmake
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all configure run test deps clean

all: configure
	$(CMAKE) --build $(BUILD_DIR) -j $(JOBS)

configure:
	@test -f $(BUILD_DIR)/CMakeCache.txt || $(CMAKE) -S . -B $(BUILD_DIR)

run: all
	./$(BUILD_DIR)/mceval

# Everything the tests need, installed where it is missing and this machine
# can; otherwise a line says what to install.
deps:
	@./tools/install-test-deps

test: deps all
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR)
