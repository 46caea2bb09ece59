/**
 * A real PostgreSQL server for end-to-end tests, set up the way the C++ suites'
 * tests/support/postgres_server.h does it: Debian's binaries, initdb into a temporary
 * folder with trust for the local user "quarn", loopback on a free port, the socket in
 * the data folder; as root the server runs as "nobody" (PostgreSQL refuses root).
 *
 *   const pg = await startPostgres();
 *   pg.connection          ODBC connection string (the Unicode driver, database postgres)
 *   await pg.sql('select 1')   psql's unaligned output, rows split into lines
 *   await pg.stop(); await pg.start();   the same server on the same port
 *   await pg.remove()      stops it and removes its folder
 */
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFile } = require('node:child_process');
const { freePort } = require('./harness');

const BIN = '/usr/lib/postgresql/15/bin';
const DRIVER = '/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so';

function sh(script) {
  return new Promise((resolve, reject) => {
    execFile('sh', ['-c', script], { maxBuffer: 64 << 20 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${script}\n${stderr || error.message}`));
      else resolve(stdout);
    });
  });
}

const quote = (s) => `'${String(s).replace(/'/g, "'\\''")}'`;
const asServerUser = (command) =>
  `if [ "$(id -u)" = 0 ]; then cd / && runuser -u nobody -- sh -c ${quote(command)}; else ${command}; fi`;

async function startPostgres() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quarn-e2e-pg-'));
  fs.chmodSync(dir, 0o755);
  const data = path.join(dir, 'data');
  fs.mkdirSync(data);
  if (process.getuid && process.getuid() === 0) await sh(`chown nobody ${quote(data)}`);
  await sh(asServerUser(`${BIN}/initdb -A trust -U quarn -E UTF8 --no-sync -D ${quote(data)} >/dev/null`));
  const port = await freePort();
  let running = false;

  const pg = {
    port,
    connection: `Driver=${DRIVER};Server=127.0.0.1;Port=${port};Database=postgres;Uid=quarn;`,
    async start() {
      const options = `-p ${port} -c listen_addresses=127.0.0.1 -c fsync=off -c unix_socket_directories=${data}`;
      await sh(asServerUser(`${BIN}/pg_ctl -w -t 60 -s -D ${quote(data)} -l ${quote(path.join(data, 'log'))} -o ${quote(options)} start`));
      running = true;
    },
    async stop() {
      if (!running) return;
      await sh(asServerUser(`${BIN}/pg_ctl -w -s -m fast -D ${quote(data)} stop`));
      running = false;
    },
    /** Rows of psql's unaligned output, fields split at "|". */
    async sql(statement) {
      const out = await sh(`${BIN}/psql -X -q -A -t -h 127.0.0.1 -p ${port} -U quarn -d postgres -c ${quote(statement)}`);
      return out.split('\n').filter((l) => l !== '').map((l) => l.split('|'));
    },
    async remove() {
      await pg.stop().catch(() => {});
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
  await pg.start();
  return pg;
}

module.exports = { startPostgres };
