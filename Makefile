# The two set-up commands: `make run` and `make test`. Both install what is missing first: `make run` only
# what building and running the programs needs, and builds no tests; the other targets everything.
PRESET ?= release
JOBS ?= $(shell nproc)
WERROR := $(if $(CI),ON,OFF)
PACKAGES ?= test
TESTING ?= ON
run: PACKAGES = run
run: TESTING = OFF

.PHONY: all deps configure build test run fuzz bench clean

all: build

deps:
	@scripts/ensure-packages $(PACKAGES)

configure: deps
	cmake --preset $(PRESET) -DTAVENMORI_WERROR=$(WERROR) -DBUILD_TESTING=$(TESTING)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

# Every test, in the release build and again under AddressSanitizer and UndefinedBehaviorSanitizer; then
# the tests that need no Qt under ThreadSanitizer. `ctest --preset release -L unit` (or process, window,
# package) runs one part.
test: build
	ctest --preset $(PRESET) -j $(JOBS)
	cmake --preset asan -DTAVENMORI_WERROR=$(WERROR) -DBUILD_TESTING=ON
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	cmake --preset tsan -DTAVENMORI_WERROR=$(WERROR) -DBUILD_TESTING=ON
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

run: build
	scripts/run-tavenmori build/$(PRESET)

# Each fuzz target runs FUZZ_SECONDS (default 60); new findings are listed and fail the run.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := fuzz_timetable_reader fuzz_timetable_image_decoder fuzz_link_frame_parser
fuzz: deps
	cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
		-DTAVENMORI_FUZZ=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
	cmake --build build/fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	scripts/run-fuzzers build/fuzz $(FUZZ_SECONDS)

# The figures of docs/performance.md, measured on this machine.
bench: build
	bench/run-benchmarks build/$(PRESET)

clean:
	rm -rf build
