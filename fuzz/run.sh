#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for FUZZ_SECONDS (default
# 600), one per core at a time, with a corpus seeded from the BMP suite (the PNG suite for the PNG reader,
# and fuzz/seeds/png_reader: the chunks the suite lacks). New
# findings land in fuzz/out/<target>/; copy each into fuzz/crashers/<target>/
# once fixed, so that `make test` replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-600}
build=${FUZZ_BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -DPIVEX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_bmp_reader fuzz_bmp_writers fuzz_png_reader
pids=()
for target in bmp_reader bmp_writers png_reader; do
  corpus=fuzz/out/$target/corpus
  findings=fuzz/out/$target/findings
  mkdir -p "$corpus" "$findings"
  if [ -z "$(ls -A "$corpus")" ]; then
    if [ "$target" = png_reader ]; then
      cp tests/data/pngsuite/*.png "$corpus"/
    else
      find tests/data/bmpsuite -name '*.bmp' -exec cp {} "$corpus"/ \;
    fi
    cp fuzz/seeds/$target/* "$corpus"/ 2>/dev/null || true
    cp fuzz/crashers/$target/* "$corpus"/ 2>/dev/null || true
  fi
  dict=()
  [ -f "fuzz/${target%%_*}.dict" ] && dict=(-dict="fuzz/${target%%_*}.dict")
  "$build"/bin/fuzz_$target "$corpus" "${dict[@]}" -max_total_time="$seconds" -max_len=65536 \
    -rss_limit_mb=4096 -timeout=20 -print_final_stats=1 -artifact_prefix="$findings/" \
    >"fuzz/out/$target/log.txt" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for target in bmp_reader bmp_writers png_reader; do
  echo "== $target"
  grep -E '^stat::|Done|ERROR|SUMMARY' "fuzz/out/$target/log.txt" | head -20 || true
  ls "fuzz/out/$target/findings"
done
exit $status
