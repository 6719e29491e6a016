# The two commands a newcomer needs; everything else is CMake's presets (CMakePresets.json).
#   make run    build the Linux program and run it
#   make test   install what the tests need, build both targets, run every test of both
# and the start-up benchmark, which prints a table of figures and whether its targets hold:
#   make bench

.PHONY: run test bench build

run:
	cmake --preset host
	cmake --build --preset host
	./build/host/print-token

# Both targets and the sanitizer build, after installing what their tests need.
build:
	sh tests/install-deps.sh
	cmake --preset host
	cmake --build --preset host
	cmake --preset win32
	cmake --build --preset win32
	cmake --preset sanitize
	cmake --build --preset sanitize

# One CTest run over every build tree, so that its summary counts every test.
test: build
	printf 'subdirs(host win32 sanitize)\n' > build/CTestTestfile.cmake
	ctest --test-dir build --output-on-failure --timeout 600

bench: build
	sh tests/install-deps.sh valgrind
	sh bench/run.sh build/host build/win32
