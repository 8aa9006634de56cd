# Builds, runs and tests VoRQ. `make run` and `make test` install what a fresh
# Debian machine lacks first (see `deps`).
BUILD ?= build
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DVORQ_WERROR=ON
endif
PACKAGES := g++ cmake ninja-build pkg-config libgtest-dev libvterm-dev libbenchmark-dev clang-format \
            mandoc dpkg-dev file openssh-server openssh-client python3 \
            libpng-dev console-data libncurses-dev clang-16 libclang-rt-16-dev
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps web-deps web-test-deps web-configure build run test web bench fuzz fuzz-smoke format format-check install package clean

all: build

# Installs the missing Debian packages; does nothing when all are there.
deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

# The web door's tools, apart from PACKAGES since `make run` needs none of
# them: websocketd and fonts-pc (the page's VGA font) for `make web`, and
# chromium for the browser tests; node and npm (`npm ci` from
# web/package-lock.json into the build) from Debian when there is no npm.
WEB_PACKAGES := websocketd fonts-pc
WEB_TEST_PACKAGES := $(WEB_PACKAGES) chromium

web-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(WEB_PACKAGES) $$(command -v npm >/dev/null || echo nodejs npm)"

web-test-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(WEB_TEST_PACKAGES) $$(command -v npm >/dev/null || echo nodejs npm)"

# The page is built where npm was found at the first configure: a build
# folder made before npm came is told to build it.
web-configure:
	@grep -q '^VORQ_WEB:BOOL=ON' $(BUILD)/CMakeCache.txt 2>/dev/null || cmake -S . -B $(BUILD) -G Ninja -DVORQ_WEB=ON $(CMAKE_FLAGS)

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD)

run: build
	@clear
	cd demo && COMSPEC="$(abspath $(BUILD))/vorq-command" "$(abspath $(BUILD))/vorq"

test: web-test-deps build web-configure
	cmake --build $(BUILD)
	cd $(BUILD) && ctest --output-on-failure -j4

# vorq-web from the source tree on the demo issue, at http://127.0.0.1:8025/
# (WEB_PORT=... for another port).
WEB_PORT ?= 8025
web: web-deps build web-configure
	cmake --build $(BUILD)
	web/run-demo "$(abspath $(BUILD))" $(WEB_PORT)

bench: build
	cmake --build $(BUILD) --target benchmarks

# The libFuzzer targets of tests/fuzz, in a build folder of their own: clang 16
# (14 lacks the builtin behind std::source_location),
# every library instrumented for the fuzzer and checked by ASan and UBSan.
FUZZ_BUILD ?= build-fuzz
FUZZ_TARGETS := ConsoleDeviceFuzz KeyDecoderFuzz LineInputFuzz NumberSyntaxFuzz FileReadingFuzz TerminalRendererFuzz DropFileFuzz TelnetCodecFuzz
FUZZ_FLAGS := -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
FUZZ_TIME ?= 10

fuzz: deps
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
format: deps
	clang-format -i $(SOURCES)

# Fails, naming the files, when a file is not formatted.
format-check: deps
	clang-format --dry-run -Werror $(SOURCES)

# Installs the programs, vorq-demo, the demo and the man pages under
# $(PREFIX), below $(DESTDIR) when that is given (a staging folder).
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package of the same files, in $(BUILD)/package/.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
