#!/usr/bin/env node
// Compresses one interface document into a zlib stream (RFC 1950) at the best level, the
// way the Windows build stores the documents (src/host/asset_storage_zlib.cpp undoes it):
//   node zlib-compress.js INPUT OUTPUT
'use strict';
const { readFileSync, writeFileSync } = require('node:fs');
const { deflateSync, constants } = require('node:zlib');

const [input, output] = process.argv.slice(2);
if (!input || !output) {
  console.error('usage: zlib-compress.js INPUT OUTPUT');
  process.exit(2);
}
writeFileSync(output, deflateSync(readFileSync(input), { level: constants.Z_BEST_COMPRESSION }));
