// The memory of the application's processes by role, read from /proc (Linux).
'use strict';
const fs = require('node:fs');

const ROLES = ['app', 'web:main', 'web:progress', 'web:other', 'network', 'other'];
// Started by the harness, not by the application.
const NOT_OURS = new Set(['WebKitWebDriver', 'launch-app.sh', 'sh']);

// The kernel keeps 15 characters of a process name.
const isWebProcess = (name) => name.startsWith('WebKitWebProces');

/** Proportional set size in KiB (shared pages split between the processes that map them), or null. */
function pssKib(pid) {
  try {
    const match = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return match ? Number(match[1]) : null;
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

/** KiB of PSS summed per role; a role without a process is absent. */
function memoryByRole(processes, appPid, progressOpen) {
  const withStart = processes.map((p) => ({ ...p, start: startTime(p.pid) }));
  const roles = assignRoles(withStart, appPid, progressOpen);
  const totals = {};
  for (const [pid, role] of roles) {
    const kib = pssKib(pid);
    if (kib !== null) totals[role] = (totals[role] || 0) + kib;
  }
  return totals;
}

module.exports = { ROLES, memoryByRole, assignRoles, pssKib };
