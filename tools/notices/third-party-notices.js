#!/usr/bin/env node
// Writes the third-party notices of the interface: every package that the interface's
// lock file installs for running (not for development or tests), its version, its licence
// and the licence text the package ships. The Windows packages show and install it.
//   node third-party-notices.js PROJECT_DIR OUTPUT.txt
// PROJECT_DIR holds package-lock.json and the installed node_modules (npm ci).
'use strict';
const { existsSync, readdirSync, readFileSync, writeFileSync } = require('node:fs');
const path = require('node:path');

const [project, output] = process.argv.slice(2);
if (!project || !output) {
  console.error('usage: third-party-notices.js PROJECT_DIR OUTPUT.txt');
  process.exit(2);
}
const lock = JSON.parse(readFileSync(path.join(project, 'package-lock.json'), 'utf8'));
const licenceFile = /^(licen[cs]e|copying|notice)(\.|-|$)/i;

// The packages the interface runs with: its dependencies and theirs, found the way Node
// resolves them (the nearest node_modules folder up from the package that asks).
function resolve(from, name) {
  for (let at = from; ; at = at.replace(/\/?node_modules\/(@[^/]+\/)?[^/]+$/, '')) {
    const where = (at ? at + '/' : '') + 'node_modules/' + name;
    if (lock.packages[where]) return where;
    if (!at) return null;
  }
}
const wanted = new Set();
const queue = [''];
while (queue.length > 0) {
  const from = queue.shift();
  const entry = lock.packages[from];
  // Peers marked optional are the caller's choice: followed only from a package that needs them.
  const optionalPeers = Object.keys(entry.peerDependenciesMeta || {}).filter((name) => entry.peerDependenciesMeta[name].optional);
  const needs = { ...entry.dependencies, ...entry.peerDependencies };
  for (const name of optionalPeers) delete needs[name];
  const optional = { ...entry.optionalDependencies };
  for (const name of Object.keys({ ...needs, ...optional })) {
    const where = resolve(from, name);
    if (where === null) {
      if (name in optional) continue;
      throw new Error(`${name}, needed by ${from || 'the interface'}, is not in the lock file`);
    }
    if (lock.packages[where].dev || lock.packages[where].devOptional || wanted.has(where)) continue;
    wanted.add(where);
    queue.push(where);
  }
}

const sections = [];
for (const where of wanted) {
  const dir = path.join(project, where);
  if (!existsSync(path.join(dir, 'package.json'))) {
    if (lock.packages[where].optional) continue; // an optional package of another platform
    throw new Error(`${where} is not installed: run npm ci in ${project} first`);
  }
  const manifest = JSON.parse(readFileSync(path.join(dir, 'package.json'), 'utf8'));
  const name = manifest.name || where.replace(/^.*node_modules\//, '');
  const licence = typeof manifest.license === 'string' ? manifest.license : (manifest.license || {}).type || 'see below';
  const texts = readdirSync(dir)
    .filter((file) => licenceFile.test(file))
    .sort()
    .map((file) => readFileSync(path.join(dir, file), 'utf8').replace(/\r\n/g, '\n').trimEnd());
  if (texts.length === 0 && licence === 'see below') throw new Error(`${name}: neither a licence nor its text`);
  sections.push({ name, text: `${name} ${manifest.version} (${licence})\n\n${texts.join('\n\n') || `Licensed under ${licence}.`}` });
}
sections.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
const rule = '\n\n' + '-'.repeat(78) + '\n\n';
const heading =
  'Third-party software in the quarn-gui interface\n\n' +
  'The interface of quarn-gui includes the following packages, under their own licences.';
// CR LF: the file is read on Windows, also by Notepad and the installer's licence page.
writeFileSync(output, (heading + rule + sections.map((s) => s.text).join(rule) + '\n').replace(/\n/g, '\r\n'));
