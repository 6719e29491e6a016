# The two commands a newcomer needs; everything else is CMake's presets (CMakePresets.json).
#   make run    install what the Linux build needs, build the Linux program and run it
#   make test   install what the tests need, lint, build every preset, run every test
# and, for those who work on it:
#   make lint   the static checks alone
#   make bench  the start-up benchmark: a table of figures, and whether its targets hold
#   make dist   the release packages and their checksums, in dist/

.PHONY: run test lint bench dist deps configure release

# The program alone, in a tree of its own without the tests (the preset trees keep theirs:
# a tree configured without them would keep that for every later configure), its build's
# messages kept in build/run.log and shown only when it fails, then its line.
run:
	@sh tests/install-deps.sh run
	@mkdir -p build
	@{ cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF && \
	  cmake --build build/run --target print-token; } > build/run.log 2>&1 || \
	  { cat build/run.log; exit 1; }
	@./build/run/print-token

deps:
	sh tests/install-deps.sh test

# The release trees, configured: the lint reads the compile commands of the host, win32 and
# win-arm64 trees, the program's halves and the arm64 exe's own code.
release_presets = host win32 win64 win-arm64 linux-arm64
# The build's parallel jobs: the machine's processors.
jobs = $(shell nproc)
# The project's version, as CMakeLists.txt's project() gives it.
version = $(shell sed -n 's/^project.print-token VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
configure: deps
	for preset in $(release_presets); do cmake --preset $$preset || exit 1; done

lint: configure
	sh tests/lint.sh build/host build/win32 build/win-arm64

release: configure
	for preset in $(release_presets); do cmake --build --preset $$preset --parallel $(jobs) || exit 1; done

# The lint first, then the sanitizer build, then one CTest run over every build tree and
# the test of what spans the release trees, so that its summary counts every test and is
# the last thing printed.
test: lint release
	cmake --preset sanitize
	cmake --build --preset sanitize --parallel $(jobs)
	{ printf 'subdirs($(release_presets) sanitize)\n'; \
	  printf 'add_test(release "sh" "%s/tests/release.sh" "%s"' "$(CURDIR)" "$(CURDIR)"; \
	  for preset in host linux-arm64 win32 win64 win-arm64; do printf ' "%s/build/%s"' "$(CURDIR)" $$preset; done; \
	  printf ')\n'; \
	  printf 'set_tests_properties(release PROPERTIES TIMEOUT 3600)\n'; } > build/CTestTestfile.cmake
	ctest --test-dir build --output-on-failure --timeout 600

# Every release tree's packages, then what spans the trees (the container image, the
# winget and scoop manifests, the SBOM) and the sums of all, signed with the minisign key
# at MINISIGN_KEY when one is given; the exes signed with Authenticode when a certificate
# chain and key are (AUTHENTICODE_CERT, AUTHENTICODE_KEY; AUTHENTICODE_TIMESTAMP_URL, a
# timestamp server, optional). Every file carries the release's date, the Debian
# changelog's (or SOURCE_DATE_EPOCH's, where it is set): never the clock's or git's, so a
# tree without git makes the same bytes as a clone.
# The source archive first: the commit's files, from which the same release is made again.
dist: release
	rm -rf dist
	mkdir dist
	python3 packaging/source_archive.py . $(version) "$$(sh packaging/release_epoch.sh .)" dist
	for preset in $(release_presets); do \
	    AUTHENTICODE_CERT="$(AUTHENTICODE_CERT)" AUTHENTICODE_KEY="$(AUTHENTICODE_KEY)" \
	    AUTHENTICODE_TIMESTAMP_URL="$(AUTHENTICODE_TIMESTAMP_URL)" \
	    sh packaging/dist.sh build/$$preset dist || exit 1; done
	MINISIGN_KEY="$(MINISIGN_KEY)" DOWNLOAD_BASE="$(DOWNLOAD_BASE)" \
	    python3 packaging/release.py build/host dist

# musl for the benchmark's musl floor, the row that shows what a C library's start-up costs,
# installed before the trees are configured, which look for it.
bench:
	sh tests/install-deps.sh test valgrind musl-dev
	$(MAKE) release
	sh bench/run.sh build/host build/linux-arm64 build/win32 build/win64 build/win-arm64
