// The growth figures decide whether a soak passes its goal: a process replaced half-way
// (a progress window closed and opened again) must neither hide its growth nor add a
// false one.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { growthPer100, growthPer100WithinProcess } = require('./growth');

test('growth per 100 runs is the least-squares slope, robust to one late collection', () => {
  // 1 MiB a run with one sample 5 MiB high in the middle.
  const points = [10, 20, 30, 40, 50].map((run) => [run, run * 1024 + (run === 30 ? 5120 : 0)]);
  assert.equal(Math.round(growthPer100(points) / 1024), 100);
  assert.throws(() => growthPer100([[10, 1], [10, 2]]), /two different runs/);
});

test('growth within a process is fitted to each life of the process', () => {
  const cases = [
    // A process that grows 1 KiB a run and is replaced by a fresh one at run 30: the
    // whole series falls, each life grows.
    { points: [[10, 110, 'a'], [20, 120, 'a'], [30, 100, 'b'], [40, 110, 'b']], overall: -20, within: 100 },
    // Flat lives at different levels (the new process starts higher): no growth within.
    { points: [[10, 100, 'a'], [20, 100, 'a'], [30, 150, 'b'], [40, 150, 'b']], overall: 200, within: 0 },
    // One sample per life: nothing to fit within a process.
    { points: [[10, 100, 'a'], [20, 120, 'b']], overall: 200, within: null },
  ];
  for (const { points, overall, within } of cases) {
    assert.equal(Math.round(growthPer100(points.map(([x, y]) => [x, y]))), overall, JSON.stringify(points));
    const found = growthPer100WithinProcess(points);
    assert.equal(found === null ? null : Math.round(found), within, JSON.stringify(points));
  }
});
