# The two commands of the README:
#   make run   installs what is missing, builds and starts Quillo
#   make test  installs what is missing, builds and runs every test
#   make fuzz  builds a fuzzer (FUZZER=display) with clang and runs it for FUZZ_TIME seconds
#   make package        builds the .deb in build/package (Release, Debian's hardening flags)
#   make package-check  builds it and checks it with scripts/check-package.sh (install as root)
JOBS ?= $(shell nproc)
WERROR ?= OFF

.PHONY: run test deps app bench fuzz package package-check clean

deps:
	@scripts/install-deps.sh

# The libraries compile in batches (cmake/QuilloTargets.cmake): cold, the build takes a third of
# the CPU time it takes file by file. CI makes it from scratch and runs it.
app: deps
	cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DQUILLO_BUILD_TESTS=OFF -DQUILLO_BUILD_BENCH=OFF -DQUILLO_UNITY_LIBRARIES=ON
	cmake --build build/app --target quillo -j $(JOBS)

run: app
	./build/app/src/app/quillo

# Tests run two per core: many wait on child processes, sound servers and timers, and one per
# core left a quarter of the CPU idle.
TEST_JOBS ?= $(shell expr $(JOBS) \* 2)

# Line tables are enough for sanitizer reports and stack traces; full debug info doubles the
# objects and slows every link.
TEST_DEBUG_INFO ?= -g1

test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_FLAGS_DEBUG="$(TEST_DEBUG_INFO)" -DCMAKE_C_FLAGS_DEBUG="$(TEST_DEBUG_INFO)" \
		-DQUILLO_SANITIZE=ON -DQUILLO_WERROR=$(WERROR)
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(TEST_JOBS) --timeout 300

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLO_BUILD_TESTS=OFF
	cmake --build build/bench -j $(JOBS)
	@echo "Benchmarks are in build/bench/bench/"

FUZZ_TIME ?= 300
# The fuzzer `make fuzz` runs: a name of fuzz/Fuzzers.cmake (its seeds are fuzz/seeds/<name>/).
FUZZER ?= display

fuzz: deps
	cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
	cmake --build build/fuzz -j $(JOBS) --target $(FUZZER)_fuzzer
	mkdir -p build/fuzz/corpus-$(FUZZER)
	build/fuzz/$(FUZZER)_fuzzer -max_len=$$(cat build/fuzz/$(FUZZER).max_len) -max_total_time=$(FUZZ_TIME) \
		-artifact_prefix=build/fuzz/$(FUZZER)- build/fuzz/corpus-$(FUZZER) fuzz/seeds/$(FUZZER)

# Debian's build flags with every hardening option; --as-needed keeps unused libraries out of
# the programs' NEEDED lists (and so out of the package's dependencies).
package: deps
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all && \
	cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DQUILLO_BUILD_TESTS=OFF -DQUILLO_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr \
		-DCMAKE_C_FLAGS="$$(dpkg-buildflags --get CFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
		-DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS) -Wl,--as-needed"
	cmake --build build/package -j $(JOBS)
	cd build/package && cpack -G DEB

package-check: package
	scripts/check-package.sh build/package/quillo_$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' \
		build/package/CMakeCache.txt)_$$(dpkg --print-architecture).deb

clean:
	rm -rf build
