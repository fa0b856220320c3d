#!/usr/bin/env bash
# Installs what is missing, builds velmorCron with its tests and benchmarks, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

scripts/setup.sh
# Includes run one way: no cycles between units, no include from a higher layer.
python3 scripts/check_includes.py src

# Every own source file as the project's .clang-format lays it out; the list says which ones are not.
mapfile -t sources < <(find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
mapfile -t unformatted < <(for f in "${sources[@]}"; do
    clang-format --style=file --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"
done)
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "These files differ from the layout of .clang-format (fix with clang-format -i):" >&2
    printf '    %s\n' "${unformatted[@]}" >&2
    exit 1
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVMC_WARNINGS_AS_ERRORS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
# The Debian package built from this build, installed, used and removed again (root, or sudo).
scripts/check_package.sh build

# The job file reader under libFuzzer with address and undefined-behaviour sanitizers, seeded with the fixtures.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVMC_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVMC_WARNINGS_AS_ERRORS=ON
cmake --build build-fuzz -j "$jobs" --target fuzz_jobfile
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp tests/data/*.xml "$corpus"/
build-fuzz/tests/fuzz/fuzz_jobfile -max_total_time=30 -timeout=10 -print_final_stats=1 \
    -dict=tests/fuzz/jobfile.dict "$corpus"
