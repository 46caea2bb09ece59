// Measures a window while the benchmark's tool streams lines into it. Loaded by the bare
// page and injected into the application's progress window, so both are measured alike.
//
//   window.__benchMonitor.start({ rows, count, done })
//     rows()   the drawn log rows (elements)
//     count()  how many log entries the page keeps
//     done(r)  called once, after the exit line of the tool has been drawn
//   window.__benchMonitor.arrived()   the page calls it for every line it receives
//   window.__benchMonitor.delivered(start, end)   the application's page, around each line
//     handed to its bridge client: deliveries less than 2 ms apart count as one script
//
// Besides the frames, a result says how much of the page's time went into taking lines
// (deliverMs, scripts, longestScriptMs) and the longest stretch in which the page's thread
// ran no task of its own (longestBusyMs, from a heartbeat of zero-delay timeouts): a long
// frame gap with a short busy stretch means the engine did not draw, not that the page
// was busy.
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
  const busy = { deliverMs: 0, runs: 0, longestRunMs: 0, longestBusyMs: 0 };
  let runStart = 0;
  let runEnd = 0;
  window.__benchMonitor = {
    arrived() {
      received++;
      if (!firstArrival) firstArrival = performance.now();
    },
    delivered(start, end) {
      busy.deliverMs += end - start;
      if (start - runEnd > 2) {
        busy.runs++;
        runStart = start;
      }
      runEnd = end;
      busy.longestRunMs = Math.max(busy.longestRunMs, runEnd - runStart);
    },
    start({ rows, count, done }) {
      const gaps = [];
      let last = 0;
      const channel = new MessageChannel();
      let beat = 0;
      let beating = true;
      channel.port1.onmessage = () => {
        const now = performance.now();
        if (firstArrival && beat) busy.longestBusyMs = Math.max(busy.longestBusyMs, now - beat);
        beat = now;
        if (beating) setTimeout(() => channel.port2.postMessage(0), 0);
      };
      channel.port2.postMessage(0);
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
            deliverMs: Math.round(busy.deliverMs),
            scripts: busy.runs,
            longestScriptMs: Math.round(busy.longestRunMs),
            longestBusyMs: Math.round(busy.longestBusyMs),
          });
          beating = false;
          return;
        }
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    },
  };
})();
