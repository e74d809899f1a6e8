# The two commands of the README:
#   make run   installs what is missing, builds and starts Quillo
#   make test  installs what is missing, builds and runs every test
#   make fuzz  builds the display stream fuzzer with clang and runs it for FUZZ_TIME seconds
JOBS ?= $(shell nproc)
WERROR ?= OFF

.PHONY: run test deps app bench fuzz clean

deps:
	@scripts/install-deps.sh

app: deps
	cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DQUILLO_BUILD_TESTS=OFF -DQUILLO_BUILD_BENCH=OFF
	cmake --build build/app --target quillo -j $(JOBS)

run: app
	./build/app/src/app/quillo

# Line tables are enough for sanitizer reports and stack traces; full debug info doubles the
# objects and slows every link.
TEST_DEBUG_INFO ?= -g1

test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_FLAGS_DEBUG="$(TEST_DEBUG_INFO)" -DCMAKE_C_FLAGS_DEBUG="$(TEST_DEBUG_INFO)" \
		-DQUILLO_SANITIZE=ON -DQUILLO_WERROR=$(WERROR)
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLO_BUILD_TESTS=OFF
	cmake --build build/bench -j $(JOBS)
	@echo "Benchmarks are in build/bench/bench/"

FUZZ_TIME ?= 300

fuzz: deps
	cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++
	cmake --build build/fuzz -j $(JOBS)
	mkdir -p build/fuzz/corpus
	build/fuzz/m8_display_fuzzer -max_len=16384 -max_total_time=$(FUZZ_TIME) \
		-artifact_prefix=build/fuzz/ build/fuzz/corpus fuzz/seeds

clean:
	rm -rf build
