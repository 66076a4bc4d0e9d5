#!/usr/bin/env bash
# Builds and runs the fuzz targets (clang's libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer). CI does not run them.
#   script_text_fuzz      the script text files, tokenizer and parser engine
#   descriptor_lexer_fuzz the descriptor lexer over files, includes and coded text
#   descriptor_parse_fuzz the whole descriptor parse into a run context
#   table_reader_fuzz     the TABLE file reader and the tables it fills
#   transfer_read_fuzz    the TRANSFER reader, its mesh and the slices of its fields
#   saved_list_fuzz       the reader of the saved display lists of plot files
#   dxf_convert_fuzz      the drawing converter, from the drawing's groups to the script
#   obj_read_fuzz         the OBJ model reader, its name scan and the starter script
#   plot_file_fuzz        the viewer's reader of whole plot files, its index and its groups
#   bash fuzz/build.sh                          build them all into build/fuzz
#   bash fuzz/build.sh run SECONDS [TARGET]     build, then fuzz TARGET (default
#                                               script_text_fuzz) for SECONDS on a copy
#                                               of its corpus
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/fuzz
# One clang tree: every library instrumented, the targets linked with libFuzzer.
CC=clang CXX=clang++ cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DCALYDOR_FUZZ=ON -DCALYDOR_TESTS=OFF -DCALYDOR_BENCH=OFF > /dev/null
ninja -C "$out" -j"${FUZZ_JOBS:-4}" script_text_fuzz descriptor_lexer_fuzz descriptor_parse_fuzz table_reader_fuzz \
    transfer_read_fuzz saved_list_fuzz dxf_convert_fuzz obj_read_fuzz plot_file_fuzz
targets="$out/fuzz"

if [ "${1:-}" = "run" ]; then
    target="${3:-script_text_fuzz}"
    corpus="${target%_fuzz}"
    work="$out/corpus_$corpus"
    mkdir -p "$work"
    cp -n fuzz/corpus/"$corpus"/* "$work"/ 2>/dev/null || true
    "$targets/$target" -max_total_time="${2:-300}" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$work"
fi
