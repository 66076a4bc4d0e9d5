#!/usr/bin/env bash
# Builds and runs the fuzz targets (clang's libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer). CI does not run them.
#   script_text_fuzz      the script text files, tokenizer and parser engine
#   descriptor_lexer_fuzz the descriptor lexer over files, includes and coded text
#   table_reader_fuzz     the TABLE file reader and the tables it fills
#   bash fuzz/build.sh                          build them all into build/fuzz
#   bash fuzz/build.sh run SECONDS [TARGET]     build, then fuzz TARGET (default
#                                               script_text_fuzz) for SECONDS on a copy
#                                               of its corpus
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/fuzz
mkdir -p "$out"
flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
clang++ $flags -Isrc -Itests $(wx-config --cxxflags base) \
    src/baselib/*.cpp fuzz/script_text_fuzz.cpp \
    $(wx-config --libs base) -llapacke -lopenblas -lpthread -o "$out/script_text_fuzz"

# The descriptor grammar's tables, written by the table generator of the build tree.
cmake -S . -B "$out/tables" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALYDOR_BENCH=OFF > /dev/null
ninja -C "$out/tables" grammar_tables > /dev/null
"$out/tables/src/language/tablegen/grammar_tables" src/language/descriptor_grammar.txt \
    "$out/pde_grammar_tables.cpp" "$out/pde_grammar_report.txt" pde_grammar language/pde_grammar.h
clang++ $flags -Isrc -Itests $(wx-config --cxxflags base) \
    src/baselib/*.cpp src/language/*.cpp src/solve/*.cpp "$out/pde_grammar_tables.cpp" \
    fuzz/descriptor_lexer_fuzz.cpp \
    $(wx-config --libs base) -llapacke -lopenblas -lpthread -o "$out/descriptor_lexer_fuzz"

clang++ $flags -Isrc -Itests $(wx-config --cxxflags base) \
    src/baselib/*.cpp src/language/table.cpp src/language/table_reader.cpp src/language/table_token.cpp \
    src/language/pde_sym_table.cpp src/language/tree.cpp src/language/tree_errors.cpp src/language/tree_names.cpp \
    fuzz/table_reader_fuzz.cpp \
    $(wx-config --libs base) -llapacke -lopenblas -lpthread -o "$out/table_reader_fuzz"

if [ "${1:-}" = "run" ]; then
    target="${3:-script_text_fuzz}"
    corpus="${target%_fuzz}"
    work="$out/corpus_$corpus"
    mkdir -p "$work"
    cp -n fuzz/corpus/"$corpus"/* "$work"/ 2>/dev/null || true
    "$out/$target" -max_total_time="${2:-300}" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$work"
fi
