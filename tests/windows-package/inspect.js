#!/usr/bin/env node
// Reads what an installer left in a Wine prefix, for scripts/test.d/windows-package:
//   inspect.js reg FILE.reg 'Key\Path'     the key's values as NAME=VALUE lines, or nothing
//   inspect.js keys FILE.reg 'Key\Path'    the keys directly below it, one a line
//   inspect.js lnk FILE.lnk                a shell link's fields as NAME=VALUE lines
// FILE.reg is the prefix's system.reg (HKLM) or user.reg (HKCU), as wineserver writes it
// when it ends. Strings are given unescaped, dwords in decimal, expandable strings as
// they are stored.
'use strict';
const { readFileSync } = require('node:fs');

function readRegistry(file) {
  const keys = new Map();
  let values = null;
  const text = readFileSync(file, 'utf8');
  for (const line of text.split('\n')) {
    const header = /^\[(.*)\]( \d+)?$/.exec(line);
    if (header) {
      values = new Map();
      keys.set(header[1].replace(/\\\\/g, '\\').toLowerCase(), values);
      continue;
    }
    const value = /^(?:"((?:[^"\\]|\\.)*)"|@)=(.*)$/.exec(line);
    if (!value || !values) continue;
    const name = value[1] === undefined ? '(default)' : unescape(value[1]);
    values.set(name, decode(value[2]));
  }
  return keys;
}

function unescape(text) {
  return text.replace(/\\(x[0-9a-fA-F]{1,4}|.)/g, (_, c) =>
    c[0] === 'x' && c.length > 1 ? String.fromCharCode(parseInt(c.slice(1), 16)) : c === 'n' ? '\n' : c);
}

function decode(data) {
  let m;
  if ((m = /^"(.*)"$/.exec(data))) return unescape(m[1]);
  if ((m = /^str\(2\):"(.*)"$/.exec(data))) return unescape(m[1]);
  if ((m = /^dword:([0-9a-fA-F]{8})$/.exec(data))) return String(parseInt(m[1], 16));
  return data;
}

// MS-SHLLINK: the header, the ID list, the link info (the target path) and the strings.
function readLink(file) {
  const data = readFileSync(file);
  const flags = data.readUInt32LE(0x14);
  const fields = {};
  let at = 0x4c;
  if (flags & 0x1) at += 2 + data.readUInt16LE(at);
  if (flags & 0x2) {
    const size = data.readUInt32LE(at), headerSize = data.readUInt32LE(at + 4);
    const infoFlags = data.readUInt32LE(at + 8);
    if (infoFlags & 0x1) {
      if (headerSize >= 0x24) {
        let p = at + data.readUInt32LE(at + 0x1c), end = p;
        while (data.readUInt16LE(end)) end += 2;
        fields.target = data.toString('utf16le', p, end);
      } else {
        const p = at + data.readUInt32LE(at + 0x10);
        fields.target = data.toString('latin1', p, data.indexOf(0, p));
      }
    }
    at += size;
  }
  const unicode = flags & 0x80;
  for (const [flag, name] of [[0x4, 'description'], [0x8, 'relative_path'], [0x10, 'working_directory'], [0x20, 'arguments'], [0x40, 'icon']]) {
    if (!(flags & flag)) continue;
    const count = data.readUInt16LE(at);
    const bytes = unicode ? count * 2 : count;
    // Wine counts the terminating NUL in, Windows does not.
    fields[name] = data.toString(unicode ? 'utf16le' : 'latin1', at + 2, at + 2 + bytes).replace(/\0+$/, '');
    at += 2 + bytes;
  }
  // The property store block (0xA0000009) carries System.AppUserModel.ID as a string.
  const block = Buffer.alloc(4);
  block.writeUInt32LE(0xa0000009);
  const store = data.indexOf(block, at);
  fields.property_store = store >= 0 ? 'yes' : 'no';
  return fields;
}

const [command, file, key] = process.argv.slice(2);
if (command === 'reg' || command === 'keys') {
  const keys = readRegistry(file);
  const wanted = key.toLowerCase();
  if (command === 'reg') {
    for (const [name, value] of keys.get(wanted) || []) console.log(`${name}=${value}`);
  } else {
    for (const name of keys.keys()) {
      if (name.startsWith(wanted + '\\') && !name.slice(wanted.length + 1).includes('\\')) console.log(name.slice(wanted.length + 1));
    }
  }
} else if (command === 'lnk') {
  for (const [name, value] of Object.entries(readLink(file))) console.log(`${name}=${value}`);
} else {
  console.error('usage: inspect.js reg|keys FILE.reg KEY | lnk FILE.lnk');
  process.exit(2);
}
