# The two everyday commands (see README):
#   make run   installs what is missing, builds varnex and starts it on the loopback device
#   make test  installs what is missing, builds and runs every test
#   make run-board  the same as run, against the board simulator with a moving target
#   make fuzz  builds the parsers' fuzzers (clang) and runs each FUZZ_SECONDS (60)
# Both work as root on a fresh Debian machine.

JOBS ?= 2
BUILD ?= build

.PHONY: run run-board test deps build-release bench figures clean package fuzz

deps:
	./scripts/install-deps

build-release: deps
	cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DZELT_TESTS=OFF -DZELT_BENCH=OFF
	cmake --build $(BUILD)/release -j$(JOBS) --target varnex xdma-sim

run: build-release
	./scripts/run-varnex $(BUILD)/release/app/varnex

run-board: build-release
	./scripts/run-board-demo $(BUILD)/release

test: deps
	./scripts/run-tests $(BUILD) $(JOBS)

# Each parser's fuzzer for FUZZ_SECONDS from the corpus in fuzz/corpus; what
# it finds stays in $(BUILD)/fuzz. FUZZ_TARGETS picks some (default: all).
FUZZ_SECONDS ?= 60
fuzz: deps
	./scripts/run-fuzzers $(BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

bench: deps
	cmake -S . -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release -DZELT_TESTS=OFF -DZELT_BENCH=ON \
	      -DZELT_UDP_BROADCAST=127.255.255.255
	cmake --build $(BUILD)/bench -j$(JOBS)
	./scripts/run-benchmarks $(BUILD)/bench

# The workbench as an operator feels it (start-up, memory, CPU idle and
# streaming, the board at real time); SOAK=10 adds ten-minute runs on the
# board, the loopback and a playback (memory growth, lost frames, shutdown),
# SOAK_JOBS=3 runs the three at once, BEFORE=<release build of another
# revision> measures it too, in the same run.
figures: build-release
	$(if $(BEFORE),./scripts/workbench-figures $(BEFORE) --label before $(if $(SOAK),--soak $(SOAK)) $(if $(SOAK_JOBS),--soak-jobs $(SOAK_JOBS)))
	./scripts/workbench-figures $(BUILD)/release --label now $(if $(SOAK),--soak $(SOAK)) $(if $(SOAK_JOBS),--soak-jobs $(SOAK_JOBS))
	-$(BUILD)/bench/bench/board/bench_board_rx_path 6 2>&1 | tail -5

# The Debian package zelt_<version>_<arch>.deb, left in the top folder:
#   apt install ./zelt_*.deb && varnex
package: deps
	cmake -S . -B $(BUILD)/package -DCMAKE_BUILD_TYPE=Release -DZELT_TESTS=OFF -DZELT_BENCH=OFF \
	      -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(BUILD)/package -j$(JOBS)
	cd $(BUILD)/package && cpack -G DEB
	cp $(BUILD)/package/zelt_*.deb .

clean:
	rm -rf $(BUILD)
