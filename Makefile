# Builds, runs and tests VoRQ. Each target first installs the Debian packages
# it needs and a fresh machine lacks (see the lists below): `make run` only
# what building and running takes, `make test` what the tests take too.
BUILD ?= build
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DVORQ_WERROR=ON
endif
# Building and running: the compiler and build tools, libpng (with zlib)
# that vorq-check writes its pictures with, console-data, whose 8x16 font
# they are drawn in (installed with vorq-check), and Boost (Asio and Beast,
# header only) with OpenSSL for vorq-relay, the web door's server, which every
# build makes since vorq-web is always installed. vorq and vorq-command link
# nothing beyond the C and C++ runtimes.
BUILD_PACKAGES := g++ cmake ninja-build pkg-config libpng-dev console-data libboost-dev libssl-dev
# The tests: GoogleTest; libvterm, the terminal the end-to-end tests read the
# screen back through; OpenSSH's server and client and python3 for the SSH
# door's test, HAProxy for the two-host test behind a balancer; dpkg-dev
# (with file) for the package's tests, which make it with cpack; inetutils'
# telnet and PuTTY's plink as the real clients of the telnet door's test.
TEST_PACKAGES := libgtest-dev libvterm-dev python3 openssh-server openssh-client haproxy dpkg-dev file \
                 inetutils-telnet putty-tools
# The web door: fonts-pc (the page's VGA font) for `make web`,
# and chromium for its browser tests; node and npm (`npm ci` from
# web/package-lock.json into the build) from Debian when there is no npm.
NODE_PACKAGES := $(shell command -v npm >/dev/null || echo nodejs npm)
WEB_PACKAGES := fonts-pc $(NODE_PACKAGES)
WEB_TEST_PACKAGES := $(WEB_PACKAGES) chromium
# `make bench`: Google Benchmark, ncurses (the session benchmark's yardstick)
# and libvterm; the door benchmark runs sshd and python3 as the door test does;
# websocketd is the web door's yardstick in bench/web/run-waves-bench.
BENCH_PACKAGES := libbenchmark-dev libncurses-dev libvterm-dev python3 openssh-server openssh-client websocketd
# `make fuzz` and `fuzz-smoke`: clang 16 with its sanitizer and libFuzzer
# runtimes, and libvterm for the renderer's target.
FUZZ_PACKAGES := clang-16 libclang-rt-16-dev libvterm-dev
# `make format` and `format-check`.
FORMAT_PACKAGES := clang-format
# `make package` and `package-check`: dpkg-shlibdeps (dpkg-dev, file) works
# out the dependencies, gzip packs the man pages and the changelog, lintian
# checks the package, mandoc lints the man pages.
PACKAGE_PACKAGES := dpkg-dev file gzip lintian mandoc
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Installs the missing Debian packages of the list given; nothing when all
# are there.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
endef

.PHONY: all deps deps-build deps-test deps-web deps-bench deps-fuzz deps-format deps-package build run test web \
        bench fuzz fuzz-smoke format format-check install package package-check clean

all: build

deps-build:
	$(call install_missing,$(BUILD_PACKAGES))
deps-test:
	$(call install_missing,$(TEST_PACKAGES) $(WEB_TEST_PACKAGES))
deps-web:
	$(call install_missing,$(WEB_PACKAGES))
deps-bench:
	$(call install_missing,$(BENCH_PACKAGES))
deps-fuzz:
	$(call install_missing,$(FUZZ_PACKAGES))
deps-format:
	$(call install_missing,$(FORMAT_PACKAGES))
deps-package:
	$(call install_missing,$(PACKAGE_PACKAGES))
# Everything any target needs, at once.
deps:
	$(call install_missing,$(BUILD_PACKAGES) $(TEST_PACKAGES) $(WEB_TEST_PACKAGES) $(BENCH_PACKAGES) \
	  $(FUZZ_PACKAGES) $(FORMAT_PACKAGES) $(PACKAGE_PACKAGES))

# A new build folder is configured without the tests and benchmarks, whose
# libraries `make run` does not install; `make test` and `make bench` turn
# theirs on, and the build folder remembers that when it is configured again.
$(BUILD)/build.ninja: CMakeLists.txt | deps-build
	if [ -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) $(CMAKE_FLAGS); \
	else cmake -S . -B $(BUILD) -G Ninja -DVORQ_TESTS=OFF -DVORQ_BENCHMARKS=OFF -DVORQ_WEB=OFF $(CMAKE_FLAGS); fi

build: deps-build $(BUILD)/build.ninja
	cmake --build $(BUILD)

run: build
	@clear
	cd demo && COMSPEC="$(abspath $(BUILD))/vorq-command" "$(abspath $(BUILD))/vorq"

# Every test: unit, end to end, the installed programs, the SSH door and the
# two door hosts behind a balancer (those two need root and are skipped,
# and shown as skipped, without it).
test: deps-build deps-test $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) -DVORQ_TESTS=ON -DVORQ_E2E=ON -DVORQ_WEB=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD)
	cd $(BUILD) && ctest --output-on-failure -j4

bench: deps-build deps-bench $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) -DVORQ_BENCHMARKS=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) --target benchmarks

# vorq-web from the source tree on the demo issue, at http://127.0.0.1:8025/
# (WEB_PORT=... for another port).
WEB_PORT ?= 8025
web: deps-build deps-web $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) -DVORQ_WEB=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD)
	web/run-demo "$(abspath $(BUILD))" $(WEB_PORT)

# The libFuzzer targets of tests/fuzz, in a build folder of their own: clang 16
# (14 lacks the builtin behind std::source_location),
# every library instrumented for the fuzzer and checked by ASan and UBSan.
FUZZ_BUILD ?= build-fuzz
FUZZ_TARGETS := ConsoleDeviceFuzz KeyDecoderFuzz LineInputFuzz NumberSyntaxFuzz FileReadingFuzz TerminalRendererFuzz DropFileFuzz TelnetCodecFuzz
FUZZ_FLAGS := -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
FUZZ_TIME ?= 10

fuzz: deps-build deps-fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVORQ_FUZZ=ON -DVORQ_TESTS=OFF -DVORQ_BENCHMARKS=OFF $(CMAKE_FLAGS) \
	  -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(FUZZ_BUILD) --target fuzz

# Runs each target for FUZZ_TIME seconds from its seeds; what it finds new goes
# to $(FUZZ_BUILD)/corpus, a failing input to $(FUZZ_BUILD)/findings.
fuzz-smoke: fuzz
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/findings; \
	  echo "== $$t"; \
	  $(FUZZ_BUILD)/$$t -max_total_time=$(FUZZ_TIME) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/findings/$$t- $(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t || exit 1; \
	done

# Every C++ file of ours, as git knows them.
SOURCES = $(shell git ls-files '*.cpp' '*.h')

# Formats the tree in place with the house style of .clang-format.
format: deps-format
	clang-format -i $(SOURCES)

# Fails, naming the files, when a file is not formatted.
format-check: deps-format
	clang-format --dry-run -Werror $(SOURCES)

# Installs the programs, vorq-demo, the demo and the man pages under
# $(PREFIX), below $(DESTDIR) when that is given (a staging folder).
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package of the same files, in $(BUILD)/package/: always with
# the web page (and what making it takes), whatever the build folder was
# configured with before.
package: deps-build deps-web deps-package $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) -DVORQ_WEB=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD)
	rm -f $(BUILD)/package/vorq_*.deb
	cd $(BUILD) && cpack -G DEB

# lintian on the package at its default level: fails on an error or a warning.
package-check: package
	lintian --fail-on error,warning $(BUILD)/package/vorq_*.deb

clean:
	rm -rf $(BUILD)
