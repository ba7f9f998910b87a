# Thin front over CMake presets. `make test` is all a fresh machine needs.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
LABEL ?=

CTEST_ARGS = --no-label-summary -j $(JOBS) $(if $(LABEL),-L '^$(LABEL)$$')

.PHONY: all setup configure build run test test-sanitizer bench bench-peers fuzz format-check clean install install-files uninstall

# Where `make install` puts the browser; DESTDIR stages it under another root.
PREFIX ?= /usr/local
DESTDIR ?=
APP_ID = org.velto.Velto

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
	@bash scripts/setup --peers
	@JOBS=$(JOBS) bench/peers/run $(PEER_ARGS)

# The layout of the lines changed since BASE (default: the commit .ci/format-base
# names), the subjects of the commits since, and no product file over 1,000 lines.
format-check: setup
	@bash scripts/check-format $(BASE)

fuzz: setup
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS) --target fuzzers
	@while read -r f corpus; do [ -n "$$f" ] || continue; echo "== $$(basename $$f) for $(FUZZ_SECONDS)s"; \
	  seeds=""; for d in $$(echo "$$corpus" | tr ',' ' '); do [ -d "$$d" ] && seeds="$$seeds $$d"; done; \
	  work=$$(mktemp -d); "$$f" -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 -artifact_prefix=$$work/ $$work $$seeds || exit 1; rm -rf $$work; \
	done < build/fuzz/fuzzers.txt

# The program, its web-process extension and resources, the desktop entry,
# the metainfo and the icons, built without the tests in a folder of their
# own: installing needs none of the test packages.
install:
	@bash scripts/setup --build
	@cmake --preset install >/dev/null
	@cmake --build --preset install -j $(JOBS) --target velto
	@$(MAKE) --no-print-directory install-files BUILD_DIR=build/install

# What is built in BUILD_DIR, installed without building.
install-files:
	@DESTDIR="$(DESTDIR)" cmake --install "$(BUILD_DIR)" --prefix "$(PREFIX)"
	@$(MAKE) --no-print-directory desktop-caches

uninstall:
	@root="$(DESTDIR)$(PREFIX)"; \
	rm -rf "$$root/lib/velto" "$$root/share/velto"; \
	rm -f "$$root/bin/velto" "$$root/share/applications/$(APP_ID).desktop" "$$root/share/metainfo/$(APP_ID).metainfo.xml" \
	  "$$root/share/icons/hicolor/scalable/apps/$(APP_ID).svg" "$$root/share/icons/hicolor/symbolic/apps/$(APP_ID)-symbolic.svg" \
	  $(foreach s,48 128 256,"$$root/share/icons/hicolor/$(s)x$(s)/apps/$(APP_ID).png")
	@$(MAKE) --no-print-directory desktop-caches

# The desktop's caches of entries and icons, for an install in place only.
.PHONY: desktop-caches
desktop-caches:
	@if [ -z "$(DESTDIR)" ]; then \
	  command -v update-desktop-database >/dev/null && update-desktop-database -q "$(PREFIX)/share/applications" || true; \
	  command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$(PREFIX)/share/icons/hicolor" || true; \
	fi

clean:
	@rm -rf build
