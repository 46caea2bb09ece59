#!/usr/bin/env node
// Packs PNG images into one Windows icon (.ico) whose entries hold the PNGs as they are
// (Windows Vista and later read PNG entries at every size):
//   node make-ico.js OUTPUT.ico IMAGE.png...
// The images are the square icons that make-icons renders from the application's drawing.
'use strict';
const { readFileSync, writeFileSync } = require('node:fs');

function pngSize(file, data) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (data.length < 24 || !data.subarray(0, 8).equals(signature) || data.toString('latin1', 12, 16) !== 'IHDR') {
    throw new Error(`${file}: not a PNG image`);
  }
  const width = data.readUInt32BE(16), height = data.readUInt32BE(20);
  if (width !== height || width < 1 || width > 256) throw new Error(`${file}: not a square icon of 1 to 256 pixels`);
  return width;
}

const [output, ...inputs] = process.argv.slice(2);
if (!output || inputs.length === 0) {
  console.error('usage: make-ico.js OUTPUT.ico IMAGE.png...');
  process.exit(2);
}
const images = inputs.map((file) => {
  const data = readFileSync(file);
  return { data, size: pngSize(file, data) };
});
images.sort((a, b) => a.size - b.size);

const header = Buffer.alloc(6);
header.writeUInt16LE(0, 0); // reserved
header.writeUInt16LE(1, 2); // type: icon
header.writeUInt16LE(images.length, 4);
const entries = [];
let offset = 6 + 16 * images.length;
for (const { data, size } of images) {
  const entry = Buffer.alloc(16);
  entry.writeUInt8(size === 256 ? 0 : size, 0); // 0 stands for 256
  entry.writeUInt8(size === 256 ? 0 : size, 1);
  entry.writeUInt8(0, 2); // no palette
  entry.writeUInt8(0, 3);
  entry.writeUInt16LE(1, 4); // colour planes
  entry.writeUInt16LE(32, 6); // bits per pixel
  entry.writeUInt32LE(data.length, 8);
  entry.writeUInt32LE(offset, 12);
  offset += data.length;
  entries.push(entry);
}
writeFileSync(output, Buffer.concat([header, ...entries, ...images.map((image) => image.data)]));
