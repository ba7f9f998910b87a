# Thin front over CMake presets. `make test` is all a fresh machine needs.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
LABEL ?=

CTEST_ARGS = --no-label-summary -j $(JOBS) $(if $(LABEL),-L '^$(LABEL)$$')

.PHONY: all setup configure build run test test-sanitizer bench bench-peers fuzz clean

all: build

setup:
	@bash scripts/setup

configure: setup
	@cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default -j $(JOBS)

# Installs what is missing, builds the browser and starts it.
run: configure
	@cmake --build --preset default -j $(JOBS) --target velto
	@./build/default/platform-shell/velto

test: build
	@ctest --preset default $(CTEST_ARGS)

test-sanitizer: setup
	@cmake --preset sanitizer >/dev/null
	@cmake --build --preset sanitizer -j $(JOBS)
	@ctest --preset sanitizer $(CTEST_ARGS)

bench: configure
	@cmake --build --preset default -j $(JOBS) --target benchmarks
	@while read -r b; do [ -n "$$b" ] || continue; echo "== $$(basename $$b)"; "$$b" || exit 1; done < build/default/benchmarks.txt

# The benchmarks side by side with peer libraries: ratios and the load average.
# PEER_ARGS passes options, e.g. PEER_ARGS='--rounds 9 --only reactivity'.
bench-peers: configure
	@JOBS=$(JOBS) bench/peers/run $(PEER_ARGS)

fuzz: setup
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS) --target fuzzers
	@while read -r f corpus; do [ -n "$$f" ] || continue; echo "== $$(basename $$f) for $(FUZZ_SECONDS)s"; \
	  seeds=""; for d in $$(echo "$$corpus" | tr ',' ' '); do [ -d "$$d" ] && seeds="$$seeds $$d"; done; \
	  work=$$(mktemp -d); "$$f" -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 -artifact_prefix=$$work/ $$work $$seeds || exit 1; rm -rf $$work; \
	done < build/fuzz/fuzzers.txt

clean:
	@rm -rf build
