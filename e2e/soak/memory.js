// The memory of the application's processes by role, read from /proc (Linux).
'use strict';
const fs = require('node:fs');

const ROLES = ['app', 'web:main', 'web:progress', 'web:other', 'network', 'other'];
// Started by the harness, not by the application.
const NOT_OURS = new Set(['WebKitWebDriver', 'launch-app.sh', 'sh']);

// The kernel keeps 15 characters of a process name.
const isWebProcess = (name) => name.startsWith('WebKitWebProces');

/**
 * KiB of a process: PSS (shared pages split between the processes that map them) and its
 * private pages alone (USS), or null when it is gone. Other programs that map the same
 * libraries move PSS; the private pages are this process's own.
 */
function memoryKib(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number((new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text) || [0, NaN])[1]);
    const pss = field('Pss');
    return Number.isNaN(pss) ? null : { pss, uss: field('Private_Clean') + field('Private_Dirty') };
  } catch {
    return null;
  }
}

/** Clock ticks since boot at which the process started, or Infinity when it is gone. */
function startTime(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  } catch {
    return Infinity;
  }
}

/**
 * Which process does what. WebKit tells no page which web process draws it; the main
 * window's is the oldest (it opens first and lives as long as the application), and
 * while the progress window is open its process is the newest one.
 */
function assignRoles(processes, appPid, progressOpen) {
  const roles = new Map();
  const web = processes.filter((p) => isWebProcess(p.name)).sort((a, b) => a.start - b.start || a.pid - b.pid);
  for (const p of processes) {
    if (p.pid === appPid) roles.set(p.pid, 'app');
    else if (p.name.startsWith('WebKitNetworkPr')) roles.set(p.pid, 'network');
    else if (!isWebProcess(p.name) && !NOT_OURS.has(p.name)) roles.set(p.pid, 'other');
  }
  web.forEach((p, i) => {
    if (i === 0) roles.set(p.pid, 'web:main');
    else if (progressOpen && i === web.length - 1) roles.set(p.pid, 'web:progress');
    else roles.set(p.pid, 'web:other');
  });
  return roles;
}

/**
 * KiB of PSS and of private pages summed per role (a role without a process is absent),
 * and the processes of each role by id.
 */
function memoryByRole(processes, appPid, progressOpen) {
  const withStart = processes.map((p) => ({ ...p, start: startTime(p.pid) }));
  const roles = assignRoles(withStart, appPid, progressOpen);
  const totals = {};
  const privateTotals = {};
  const pids = {};
  for (const [pid, role] of roles) {
    const kib = memoryKib(pid);
    if (kib === null) continue;
    totals[role] = (totals[role] || 0) + kib.pss;
    privateTotals[role] = (privateTotals[role] || 0) + kib.uss;
    pids[role] = [...(pids[role] || []), pid].sort((a, b) => a - b);
  }
  return { totals, privateTotals, pids: Object.fromEntries(Object.entries(pids).map(([role, list]) => [role, list.join('+')])) };
}

module.exports = { ROLES, memoryByRole, assignRoles, memoryKib };
