#!/usr/bin/env bash
# Installs what is missing, builds velmorCron and starts it; the arguments are passed on
# (scripts/run.sh /A starts with the scheduler on). The program lives in build/velmorCron, and so do its
# job file, its backup and its log file (build/velmorCron.xml, .bak, .log).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target velmorCron
exec build/velmorCron "$@"
