// Growth of a measured figure over the runs: the least-squares slope, per 100 runs, so
// that one noisy sample (a collection that came late) moves it little.
'use strict';

/** points: [[run, value], ...] with at least two distinct runs; answers value per 100 runs. */
function growthPer100(points) {
  const n = points.length;
  const meanX = points.reduce((s, [x]) => s + x, 0) / n;
  const meanY = points.reduce((s, [, y]) => s + y, 0) / n;
  let sxy = 0;
  let sxx = 0;
  for (const [x, y] of points) {
    sxy += (x - meanX) * (y - meanY);
    sxx += (x - meanX) ** 2;
  }
  if (sxx === 0) throw new Error('growth needs samples of at least two different runs');
  return (sxy / sxx) * 100;
}

/**
 * The growth while a process lives: points [[run, value, process]] are cut where the
 * process changes (a window closed and opened again gets a new one), and one slope is
 * fitted to every piece together. Answers null when no piece has two runs.
 */
function growthPer100WithinProcess(points) {
  const pieces = new Map();
  for (const [x, y, process] of points) pieces.set(process, [...(pieces.get(process) || []), [x, y]]);
  let sxy = 0;
  let sxx = 0;
  for (const piece of pieces.values()) {
    const meanX = piece.reduce((s, [x]) => s + x, 0) / piece.length;
    const meanY = piece.reduce((s, [, y]) => s + y, 0) / piece.length;
    for (const [x, y] of piece) {
      sxy += (x - meanX) * (y - meanY);
      sxx += (x - meanX) ** 2;
    }
  }
  return sxx === 0 ? null : (sxy / sxx) * 100;
}

module.exports = { growthPer100, growthPer100WithinProcess };
