# The two set-up commands: `make run` and `make test`. Both install what is missing first.
PRESET ?= release
JOBS ?= $(shell nproc)
WERROR := $(if $(CI),ON,OFF)

.PHONY: all deps configure build test run fuzz bench clean

all: build

deps:
	@scripts/ensure-packages

configure: deps
	cmake --preset $(PRESET) -DTAVENMORI_WERROR=$(WERROR)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

# Every test, in the release build and again under AddressSanitizer and UndefinedBehaviorSanitizer.
test: build
	QT_QPA_PLATFORM=offscreen ctest --preset $(PRESET) -j $(JOBS)
	cmake --preset asan -DTAVENMORI_WERROR=$(WERROR)
	cmake --build --preset asan -j $(JOBS)
	QT_QPA_PLATFORM=offscreen ctest --preset asan -j $(JOBS)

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
