// Measures a window while the benchmark's tool streams lines into it. Loaded by the bare
// page and injected into the application's progress window, so both are measured alike.
//
//   window.__benchMonitor.start({ rows, count, done })
//     rows()   the drawn log rows (elements)
//     count()  how many log entries the page keeps
//     done(r)  called once, after the exit line of the tool has been drawn
//   window.__benchMonitor.arrived()   the page calls it for every line it receives
//
// Frame intervals (requestAnimationFrame) count from the first line received until the
// tool's last line ("bench-end ... t=MS") has been drawn; its lag is the time from the
// tool writing it to the first frame that has it in the document.
(() => {
  const EXIT = /Process terminated, exit code: (-?\d+)/;
  const quantile = (sorted, q) =>
    sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] : 0;
  const round = (x) => Math.round(x * 10) / 10;

  let firstArrival = 0;
  let received = 0;
  window.__benchMonitor = {
    arrived() {
      received++;
      if (!firstArrival) firstArrival = performance.now();
    },
    start({ rows, count, done }) {
      const gaps = [];
      let last = 0;
      let endDrawn = 0;
      let lag = 0;
      const tick = (now) => {
        if (firstArrival && !endDrawn) {
          if (last) gaps.push(now - last);
          last = now;
        }
        let exit = null;
        for (const row of rows()) {
          const text = row.textContent;
          if (!endDrawn && text.includes("bench-end")) {
            endDrawn = now;
            const written = Number(/ t=([\d.]+)/.exec(text)[1]);
            lag = performance.timeOrigin + now - written;
          }
          const m = EXIT.exec(text);
          if (m) exit = Number(m[1]);
        }
        // A tool ended from outside never prints its last line: report its exit at once.
        if (exit !== null && (endDrawn || exit !== 0)) {
          const sorted = gaps.slice().sort((a, b) => a - b);
          done({
            frames: gaps.length,
            p50: round(quantile(sorted, 0.5)),
            p95: round(quantile(sorted, 0.95)),
            maxGap: round(sorted.length ? sorted[sorted.length - 1] : 0),
            over250: gaps.filter((g) => g > 250).length,
            streamMs: Math.round(endDrawn - firstArrival),
            lagMs: Math.round(lag),
            received,
            kept: count(),
            exit,
          });
          return;
        }
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    },
  };
})();
