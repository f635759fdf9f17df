# The two set-up commands: `make run` and `make test`. Both install what is missing first.
PRESET ?= release
JOBS ?= $(shell nproc)
WERROR := $(if $(CI),ON,OFF)

.PHONY: all deps configure build test run clean

all: build

deps:
	@scripts/ensure-packages

configure: deps
	cmake --preset $(PRESET) -DTAVENMORI_WERROR=$(WERROR)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	QT_QPA_PLATFORM=offscreen ctest --preset $(PRESET) -j $(JOBS)

run: build
	scripts/run-tavenmori build/$(PRESET)

clean:
	rm -rf build
