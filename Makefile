# Newcomer commands: `make demo` runs the job on the embedded default, `make test` runs every test.
# `make bench` runs the end-to-end benchmark (BENCH_N: the selection sizes, e.g. BENCH_N="1000 10000").
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
MAKEFLAGS += --no-print-directory

BENCH_N ?= 1000 10000 100000
BENCH_DISTANTE ?= 2000

SANITIZE_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = avalia_expressao prepara_comando documento carrega_selecao registro fila_entregas

.PHONY: deps build test test-sanitize demo bench clean fuzz fuzz-merge

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer, in a tree of their
# own; leak reports of third-party libraries are filtered by tests/lsan-suppressions.txt.
test-sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -DKIV_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

demo: build
	@bash examples/demo/run-demo.sh $(BUILD)

# The Debian package of the program, the library, the header, the systemd units and the manual:
# $(PACKAGE_BUILD)/kivxmlvw_<version>-<revision>_<arch>.deb, from a release build of its own with
# Debian's hardening flags and without the tests.
PACKAGE_BUILD ?= build-deb
.PHONY: package
package: deps
	@cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF -DKIV_DEB_BUILDFLAGS=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	@cd $(PACKAGE_BUILD) && cpack -G DEB

# Not part of `make test`: builds the benchmarks, delivers BENCH_N invoices per size through the
# host program and prints the figures beside a bare libcurl loop and a Python zeep peer.
bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target kiv_bench
	@$(BUILD)/bin/bench_integracao $(BENCH_N) --distante $(BENCH_DISTANTE)

# Runs each libFuzzer target for FUZZ_SECONDS (clang needed). New inputs go to
# $(FUZZ_BUILD)/corpus, crashes to $(FUZZ_BUILD)/artifacts; `make fuzz-merge` keeps the new
# inputs that add coverage in fuzz/corpus, which `make test` replays.
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKIV_FUZZ=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target kiv_fuzz
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/artifacts/$$t && \
	  echo "fuzz_$$t: $(FUZZ_SECONDS) s" && \
	  $(FUZZ_BUILD)/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
	    -dict=fuzz/$$t.dict -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t/ \
	    $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t || exit 1; \
	done

fuzz-merge:
	@for t in $(FUZZ_TARGETS); do \
	  $(FUZZ_BUILD)/fuzz_$$t -merge=1 fuzz/corpus/$$t $(FUZZ_BUILD)/corpus/$$t || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD)

# Windows x64, cross-built here: `make windows` installs the cross compiler and Wine, builds
# static libcurl and libxml2 from Debian's sources once (cached by version, see
# scripts/windows-deps.sh) and makes $(WINDOWS_BUILD)/bin/KIVXmlVW.dll and kivxmlvw.exe.
# `make test-windows` runs the unit tests under Wine, then whole jobs through kivxmlvw.exe under
# Wine from the Linux tests. `make package-windows` makes the zip.
WINDOWS_BUILD ?= build-windows
.PHONY: windows test-windows package-windows
windows: deps
	@deps=$$(bash scripts/windows-deps.sh | tail -1) && \
	  cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DKIV_WINDOWS_DEPS=$$deps $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

test-windows: windows build
	@export WINEPREFIX=$(abspath $(WINDOWS_BUILD))/wine WINEDEBUG=-all; wineboot --init >/dev/null 2>&1; wineserver -w
	@cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS) -L windows
	@cmake -S . -B $(BUILD) -DKIV_WINDOWS_BIN=$(abspath $(WINDOWS_BUILD))/bin >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target test_wine
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L wine

package-windows: windows
	@cmake --build $(WINDOWS_BUILD) --target kiv_zip
