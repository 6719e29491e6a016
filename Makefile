# The two commands a newcomer needs; everything else is CMake's presets (CMakePresets.json,
# made from the table of targets, cmake/targets.tsv).
#   make run    install what the Linux build needs, build the Linux program and run it
#   make test   install what the tests need, lint, build every preset, run every test
# and, for those who work on it:
#   make lint   the static checks alone
#   make bench  the start-up benchmark: a table of figures, and whether its targets hold
#   make dist   the release packages and their checksums, in dist/
#   make presets  CMakePresets.json made again from the table, after a change to it
#   make clean-check  before a release: a clean system of this machine's Debian release
#                 runs the README's commands and make dist, and makes this machine's
#                 release; DIST=CODENAME, of another release, its own (tests/clean_check.sh)

.PHONY: run test lint bench dist deps configure release build presets clean-check

# The program alone, in a tree of its own without the tests (the preset trees keep theirs:
# a tree configured without them would keep that for every later configure), the messages
# of its packages' install and of its build kept in build/run.log and shown only when
# either fails, then its line.
run:
	@mkdir -p build
	@sh tests/install-deps.sh --log build/run.log run
	@{ cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF && \
	  cmake --build build/run --target print-token; } >> build/run.log 2>&1 || \
	  { cat build/run.log; exit 1; }
	@./build/run/print-token

deps:
	sh tests/install-deps.sh test

# The presets, one a row of the table: every one that this system builds, and those whose
# binaries ship (a row whose packages its Debian release lacks is left out, the configure
# says so once).
targets = sh packaging/targets.sh
presets = $(shell $(targets) preset)
release_presets = $(shell $(targets) preset role=release)
# The Debian architectures of the Linux machines that ship, and the RPM names of those that
# an RPM distribution ships.
deb_architectures = $(shell $(targets) deb role=release system=Linux)
rpm_architectures = $(shell $(targets) rpm role=release | grep -vx -- -)
# The parallel jobs: the machine's processors, shared by every tree that builds at once
# (each cmake --build joins this make's job server, "+" below) and by the tests.
jobs = $(shell nproc)
# The Debian releases of cmake/debian-releases.tsv but the running one, each built and
# tested in a system of its own by a stage of make test (tests/debian_stage.sh), kept
# between runs in STAGE_CACHE; DEBIAN_STAGES= leaves them out.
DEBIAN_STAGES = $(shell awk -F '\t' -v here="$$(. /etc/os-release && echo $$VERSION_CODENAME)" \
    '!/^\#/ && ++row > 1 && $$1 != here { print $$1 }' cmake/debian-releases.tsv)
STAGE_CACHE = /var/cache/print-token/debian-stage
# Debian's python3, which the buildinfo names, by its path: never another that PATH has
# first.
python = /usr/bin/python3
# The project's version, as CMakeLists.txt's project() gives it.
version = $(shell sed -n 's/^project.print-token VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)

# Each tree configured, and built, side by side with the others: a tree's configure step
# is one process, and its build as parallel as the job server lets it be.
configure-%:
	cmake --preset $* > /dev/null
build-%: configure-%
	+cmake --build --preset $*
# The program alone, all that a release needs of a tree.
program-%: configure-%
	+cmake --build --preset $* --target print-token

configure: deps
	@$(targets) left-out
	$(MAKE) -j$(jobs) $(addprefix configure-,$(presets))

# The lint reads the compile commands of the host, win32 and win-arm64 trees, the
# program's halves and the arm64 exe's own code.
lint: configure
	sh tests/lint.sh build/host build/win32 build/win-arm64

build: configure
	$(MAKE) -j$(jobs) $(addprefix build-,$(presets))

release: configure
	$(MAKE) -j$(jobs) $(addprefix program-,$(release_presets))

# The lint first, then every tree built, then one CTest run over every build tree, the
# test of what spans the release trees and the stage of each other Debian release, the
# tests side by side, so that its summary counts every test and is the last thing printed.
# Each test runs once: one that fails has found something, in the program, the test or its
# harness.
test: lint build
	{ printf 'subdirs($(presets))\n'; \
	  printf 'add_test(release "sh" "%s/tests/release.sh" "%s"' "$(CURDIR)" "$(CURDIR)"; \
	  for preset in $(release_presets); do printf ' "%s/build/%s"' "$(CURDIR)" $$preset; done; \
	  printf ')\n'; \
	  for codename in $(DEBIAN_STAGES); do \
	    printf 'add_test(debian-%s "sh" "%s/tests/debian_stage.sh" "%s" "%s" "%s" "%s/build/debian-%s")\n' \
	      $$codename "$(CURDIR)" "$(CURDIR)" $$codename "$(STAGE_CACHE)" "$(CURDIR)" $$codename; \
	    printf 'set_tests_properties(debian-%s PROPERTIES TIMEOUT 3600 SKIP_RETURN_CODE 77)\n' $$codename; \
	  done; \
	  printf 'set_tests_properties(release PROPERTIES TIMEOUT 3600)\n'; } > build/CTestTestfile.cmake
	ctest --test-dir build --output-on-failure --timeout 600 -j$(jobs)

# Every release tree's packages, then what spans the trees (the container image, the
# winget and scoop manifests, the SBOM) and the sums of all, signed with the minisign key
# at MINISIGN_KEY when one is given; the exes signed with Authenticode when a certificate
# chain and key are (AUTHENTICODE_CERT, AUTHENTICODE_KEY; AUTHENTICODE_TIMESTAMP_URL, a
# timestamp server, optional), or given the signatures published with a signed release
# (AUTHENTICODE_SIGNATURES, a folder holding its .exe.sig files), which make that release
# again with no key. Every file carries the release's date, the Debian changelog's (or
# SOURCE_DATE_EPOCH's, where it is set): never the clock's or git's, so a tree without git
# makes the same bytes as a clone.
# The source archive first: the commit's files, from which the same release is made again.
# A clone whose tracked files have uncommitted changes is refused, unless ALLOW_DIRTY is
# set: then the release is named after the commit with -dirty. Then each tree's packages,
# and the distributions' way, the source packages of that archive, Debian's and the SRPM,
# and built from them, side by side, the Debian packages of each Linux machine and the RPM
# of each machine that the table gives an RPM name.
authenticode = AUTHENTICODE_CERT="$(AUTHENTICODE_CERT)" AUTHENTICODE_KEY="$(AUTHENTICODE_KEY)" \
    AUTHENTICODE_TIMESTAMP_URL="$(AUTHENTICODE_TIMESTAMP_URL)" \
    AUTHENTICODE_SIGNATURES="$(AUTHENTICODE_SIGNATURES)"
dist: release
	rm -rf dist
	mkdir dist
	ALLOW_DIRTY="$(ALLOW_DIRTY)" \
	    $(python) packaging/source_archive.py . $(version) "$$(sh packaging/release_epoch.sh .)" dist
	for preset in $(release_presets); do \
	    $(authenticode) sh packaging/dist.sh build/$$preset dist || exit 1; done
	sh packaging/deb.sh source dist/print-token-$(version).tar.gz build/host dist
	DOWNLOAD_BASE="$(DOWNLOAD_BASE)" \
	    sh packaging/rpm.sh source dist/print-token-$(version).tar.gz build/host dist
	$(MAKE) -j$(jobs) $(addprefix deb-,$(deb_architectures)) $(addprefix rpm-,$(rpm_architectures))
	ALLOW_DIRTY="$(ALLOW_DIRTY)" MINISIGN_KEY="$(MINISIGN_KEY)" DOWNLOAD_BASE="$(DOWNLOAD_BASE)" \
	    $(python) packaging/release.py build/host dist

# musl for the benchmark's musl floor, the row that shows what a C library's start-up costs,
# installed before the trees are configured, which look for it; the benchmark's programs,
# which no other target builds; then the benchmark of every release tree, each measured as
# its row of the table says (bench/run.sh).
bench:
	sh tests/install-deps.sh test valgrind musl-dev
	$(MAKE) build
	$(MAKE) -j$(jobs) $(addprefix benchmark-,$(release_presets))
	sh bench/run.sh $(addprefix build/,$(release_presets))
benchmark-%: configure-%
	+cmake --build --preset $* --target benchmark

# A Debian package and its -dbgsym package, built from the release's Debian source package
# as a packager builds them, for one Debian architecture; an RPM, rebuilt from the SRPM for
# one RPM machine.
deb-%:
	sh packaging/deb.sh build dist/print-token_$(version)-1.dsc $* dist
rpm-%:
	sh packaging/rpm.sh build dist/print-token-$(version)-1.src.rpm $* dist

presets:
	$(python) packaging/targets.py presets > CMakePresets.json

# As root, with debootstrap, which it installs; some 760 MB downloaded (Debian 13's, some
# 1.4 GB) and make test run in the clean system, so no part of make test. Its logs are in
# build/clean-check/.
clean-check:
	sh tests/install-deps.sh test debootstrap
	sh tests/clean_check.sh . build/clean-check $(DIST)
