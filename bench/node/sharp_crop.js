// The PNG series' job done with sharp (libvips), as a Node user would script
// it: sharp has no search, so it is given the crop rectangles of the series'
// manifest; every picture is started at once (Promise.all) and libuv's
// thread pool (UV_THREADPOOL_SIZE, set by run_bench.py to the cores) runs
// them. Each crop is written as DIR/ShECRANnn.png at compression level 6 with
// adaptive filters (the filter chosen row by row, as pivex-batch does; sharp's
// default is none) and as DIR/ShECRANnn.jpg at
// quality 90, baseline, 4:2:0, Huffman tables not optimised, as pivex-batch
// writes them (libvips has no float-DCT setting).
//
// Usage: node bench/node/sharp_crop.js DIR    (DIR/manifest.txt, DIR/ECRANnn.png)
'use strict';
const fs = require('fs');
const path = require('path');
const sharp = require('sharp');

async function main() {
  const dir = process.argv[2];
  const rects = [];
  for (const line of fs.readFileSync(path.join(dir, 'manifest.txt'), 'utf8').split('\n')) {
    const f = line.trim().split(/\s+/);
    // picture N LEFT TOP RIGHT BOTTOM ...
    if (f[0] === 'picture') rects.push(f.slice(1, 6).map(Number));
  }
  const jobs = rects.map(async ([n, left, top, right, bottom]) => {
    const name = 'ECRAN' + String(n).padStart(2, '0');
    const crop = sharp(path.join(dir, name + '.png'))
        .extract({left, top, width: right - left, height: bottom - top});
    await Promise.all([
      crop.clone().png({compressionLevel: 6, adaptiveFiltering: true}).toFile(path.join(dir, 'Sh' + name + '.png')),
      crop.clone()
          .jpeg({quality: 90, chromaSubsampling: '4:2:0', optimiseCoding: false})
          .toFile(path.join(dir, 'Sh' + name + '.jpg')),
    ]);
  });
  await Promise.all(jobs);
  console.log(rects.length);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
