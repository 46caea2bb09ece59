#!/usr/bin/env node
// Checks that fonts cover every character of the interface's message catalogues, so no text
// of the interface is drawn as empty boxes. Usage:
//   node catalogue-coverage.js CATALOGUE.json FONT_FILE...
// A character counts as covered when any face of any given font has it (fontconfig's charset,
// read with fc-query). Prints the characters that are missing and exits 1 when there are any.
'use strict';
const { execFileSync } = require('node:child_process');
const { readFileSync } = require('node:fs');

function catalogueCharacters(file) {
  const chars = new Set();
  (function walk(node) {
    for (const value of Object.values(node)) {
      if (typeof value === 'string') for (const ch of value) chars.add(ch.codePointAt(0));
      else walk(value);
    }
  })(JSON.parse(readFileSync(file, 'utf8')));
  // Line breaks and blanks are laid out, not drawn from a glyph.
  return [...chars].filter((cp) => cp > 0x20).sort((a, b) => a - b);
}

// fc-query prints one charset per face as hexadecimal code points and ranges: "20-7e a0 ...".
function fontCharsets(file) {
  const out = execFileSync('fc-query', ['-f', '%{charset}\n', file], { encoding: 'utf8' });
  return out.trim().split('\n').map((line) =>
    line.trim().split(/\s+/).filter(Boolean).map((item) => {
      const [from, to = from] = item.split('-').map((hex) => parseInt(hex, 16));
      return [from, to];
    }));
}

function main() {
  const [catalogue, ...fonts] = process.argv.slice(2);
  if (!catalogue || fonts.length === 0) {
    console.error('usage: catalogue-coverage.js CATALOGUE.json FONT_FILE...');
    process.exit(2);
  }
  const ranges = fonts.flatMap(fontCharsets).flat();
  const wanted = catalogueCharacters(catalogue);
  const missing = wanted.filter((cp) => !ranges.some(([from, to]) => cp >= from && cp <= to));
  if (missing.length > 0) {
    const list = missing.map((cp) => `U+${cp.toString(16).toUpperCase().padStart(4, '0')} ${String.fromCodePoint(cp)}`);
    console.error(`catalogue-coverage: ${missing.length} of ${wanted.length} characters of ${catalogue} are missing:\n  ${list.join('\n  ')}`);
    process.exit(1);
  }
  console.log(`catalogue-coverage: all ${wanted.length} characters of ${catalogue} are covered`);
}

if (require.main === module) main();
module.exports = { catalogueCharacters };
