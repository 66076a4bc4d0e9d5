#!/usr/bin/env bash
# Builds and runs the script-text fuzz target (clang's libFuzzer with AddressSanitizer
# and UndefinedBehaviorSanitizer). CI does not run it.
#   bash fuzz/build.sh                 build into build/fuzz
#   bash fuzz/build.sh run SECONDS     build, then fuzz for SECONDS on a copy of the corpus
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/fuzz
mkdir -p "$out"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -Isrc -Itests $(wx-config --cxxflags base) \
    src/baselib/*.cpp fuzz/script_text_fuzz.cpp \
    $(wx-config --libs base) -lpthread -o "$out/script_text_fuzz"
if [ "${1:-}" = "run" ]; then
    work="$out/corpus"
    mkdir -p "$work"
    cp -n fuzz/corpus/script_text/* "$work"/ 2>/dev/null || true
    "$out/script_text_fuzz" -max_total_time="${2:-300}" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$work"
fi
