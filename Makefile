# Builds, runs and tests VoRQ. `make run` and `make test` install what a fresh
# Debian machine lacks first (see `deps`).
BUILD ?= build
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DVORQ_WERROR=ON
endif
PACKAGES := g++ cmake ninja-build pkg-config libgtest-dev libvterm-dev libbenchmark-dev clang-format \
            mandoc dpkg-dev file openssh-server openssh-client \
            libpng-dev console-data libncurses-dev
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps build run test bench format format-check install package clean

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

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD)

run: build
	@clear
	cd demo && COMSPEC="$(abspath $(BUILD))/vorq-command" "$(abspath $(BUILD))/vorq"

test: build
	cd $(BUILD) && ctest --output-on-failure -j4

bench: build
	cmake --build $(BUILD) --target benchmarks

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
