# make run   build the three programs, then run single_run in the scratch folder out/
# make test  build, run the test suite, then again under the address and
#            undefined-behaviour sanitizers, then its parallel paths under the
#            thread sanitizer, then a short fuzzing run of bbn's input readers
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
SAN := build-san
TSAN := build-tsan
FUZZ := build-fuzz
# The tests of the parallel paths (thread pool, sessions, parallel scans, the
# weak-rate tables and the plasma table on several threads).
TSAN_TESTS := 'Parallel|ThreadPool|Session|PenRad.EveryThreadCount|SetThermo.EveryThreadCount'
# The venv of the Python tests (.ci/run makes it, with pytest, NumPy, pandas,
# Dask, matplotlib, CAMB, CLASS and Cobaya): when it exists the module is
# built for its python and the Python tests run there; otherwise for
# Debian's /usr/bin/python3.
PY_VENV ?= .venv-ci
PY_CMAKE := -DTALVEN_PYTHON=$(if $(wildcard $(PY_VENV)/bin/python),$(abspath $(PY_VENV))/bin/python,/usr/bin/python3)

.PHONY: all build run test test-fast test-san test-tsan test-fuzz test-crmath-long bench clean plots python

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBBN_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target single_run eta_scan bbn_cli

run: build
	mkdir -p out
	cd out && ../$(BUILD)/single_run

test-fast:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBBN_TESTS=ON $(PY_CMAKE) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-san:
	cmake -S . -B $(SAN) -DCMAKE_BUILD_TYPE=Release -DBBN_TESTS=ON -DBBN_SANITIZE=ON >/dev/null
	cmake --build $(SAN) -j $(JOBS)
	cd $(SAN) && ctest --output-on-failure -j $(JOBS)

test-tsan:
	cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=Release -DBBN_TESTS=ON -DBBN_TSAN=ON >/dev/null
	cmake --build $(TSAN) -j $(JOBS)
	cd $(TSAN) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -R $(TSAN_TESTS)

# The fuzz targets of bbn's input readers (fuzz/, clang++ with libFuzzer), 8 s
# each; skipped with a message when clang++ cannot build a libFuzzer target.
test-fuzz:
	JOBS=$(JOBS) bash fuzz/run_smoke.sh $(FUZZ) 8

test: test-fast test-san test-tsan test-fuzz

bench:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBBN_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target bbn_bench single_run eta_scan bbn_cli
	$(BUILD)/bbn_bench
	bash bench/whole_program.sh $(BUILD)

# The correctly rounded functions (crmath/) against MPFR on 10^7 random
# inputs each (make test runs 10^6).
test-crmath-long:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBBN_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target crmath_tests
	cd $(BUILD)/crmath && BBN_CRMATH_SAMPLES=10000000 ./crmath_tests --gtest_filter='CrMathRandom.*'

# make python  the Python module talven in build/python/talven for the test
#              venv's python or Debian's /usr/bin/python3 (needs pybind11 and
#              NumPy; CMake's message says what is missing):
#              PYTHONPATH=build/python /usr/bin/python3 -c 'import talven'
#              (to install it: pip install .)
python:
	@out=$$(cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBBN_TESTS=OFF $(PY_CMAKE) 2>&1) || { echo "$$out"; exit 1; }; \
	  echo "$$out" | grep 'talven (Python)' || true
	cmake --build $(BUILD) -j $(JOBS) --target talven_python

# make plots  out/evolution.png and out/schramm.png (needs gnuplot); with
#             RATE_SIGMA=FILE (lines CODE SIGMA, as bbn --rate-sigma) the
#             Schramm plot also shows the theory band of a Monte Carlo of
#             MC_DRAWS draws at 16 values of eta10
RATE_SIGMA ?=
MC_DRAWS ?= 200
plots: build
	@command -v gnuplot >/dev/null || { echo "make plots needs gnuplot (Debian: apt-get install gnuplot-nox)" >&2; exit 1; }
	cmake --build $(BUILD) -j $(JOBS) --target bbn_cli
	mkdir -p out
	$(BUILD)/bbn --format csv --quiet --evolution out/evolution.csv > out/evolution_results.csv
	$(BUILD)/bbn --format csv --quiet --scan-eta10 0.5:20:60 > out/schramm.csv
	gnuplot -c plots/evolution.gp out/evolution.csv out/evolution.png
	if [ -n "$(RATE_SIGMA)" ]; then \
	    bash plots/mc_band.sh $(BUILD)/bbn "$(RATE_SIGMA)" $(MC_DRAWS) 0.5 20 16 > out/schramm_mc.csv && \
	    gnuplot -c plots/schramm.gp out/schramm.csv out/schramm.png "" out/schramm_mc.csv; \
	else \
	    gnuplot -c plots/schramm.gp out/schramm.csv out/schramm.png; \
	fi

clean:
	rm -rf $(BUILD) $(SAN) $(TSAN) $(FUZZ) out
