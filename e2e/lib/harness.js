/**
 * End-to-end harness: drives the real staged application (quarn-gui-e2e) through
 * WebKitWebDriver under X (run the tests with `npm test`, which brings its own Xvfb).
 *
 *   const { startApp } = require('../lib/harness');
 *   const app = await startApp({ env: { QUARN_SIM_STEP_MS: '5' } });
 *   try {
 *     await app.switchToLabel('main');
 *     const version = await app.invoke('get_app_version');
 *     const driver = app.driver;              // a selenium-webdriver WebDriver
 *   } finally {
 *     await app.stop();
 *   }
 *
 * startApp(options)
 *   stage        the staged layout (default: $QUARN_STAGE, else <repo>/build/stage); it must
 *                hold quarn-gui-e2e, wmclose, and quarn / configs / samples as needed
 *   env          extra environment for the application, e.g. the simulator's QUARN_SIM_*
 *   profile      a profile returned by an earlier app's `profile` (restart tests); without
 *                it every app gets a fresh one: temporary HOME, XDG_CONFIG_HOME,
 *                XDG_DATA_HOME and XDG_CACHE_HOME
 *   keepProfile  keep a fresh profile after stop() (then removeProfile(profile) yourself)
 *   classicScrollbars  draw classic scrollbars that take room beside the content, as
 *                Windows does, instead of overlay ones (WebKitWebDriver otherwise sets
 *                GTK_OVERLAY_SCROLLING=1 for the application, whatever env says)
 *   cwd          the application's working directory (default: <profile>/work; the
 *                `logs` folder is created there)
 *   timeoutMs    how long the session may take to start (default 30000); a session that
 *                never connects is abandoned and everything started is ended
 *
 * The app object
 *   driver                     WebDriver session; window handles are in no stable order
 *   stage, profile, stateDir   folders; stateDir holds app.stdout / app.stderr / app.status
 *   pid()                      the application's process id
 *   switchToLabel(label, ms)   switch to the window with that host label (waits for it)
 *   switchToTitle(title, ms)   switch to the window whose document title is `title`
 *   post(message)              post one raw wire message from the current page:
 *                              resolves {ok: true, value} or {ok: false, error}
 *   invoke(cmd, args)          a backend command; resolves its value, rejects with an
 *                              Error carrying the backend's text
 *   host(op, args)             a host facility, same answers as invoke
 *   fire(message)              post without waiting; answer later with answerOf(key)
 *   recordEvents(...names)     listen for events in the current page and record them;
 *                              recordedEvents() returns [{name, payload}] in arrival order
 *   windows()                  the X windows on the display: [{id, width, height, title}]
 *   wmClose(title)             WM_DELETE_WINDOW to the window titled `title` (a window
 *                              manager's close button; WebDriver cannot press it)
 *   toolProcesses()            processes named `quarn` started by this application (found
 *                              by its state folder in their environment), also orphans
 *   waitForExit(ms)            resolves the application's exit code once it has ended
 *   output()                   {stdout, stderr} of the application so far
 *   screenshot(file)           saves a PNG of the current window
 *   stop()                     ends the session, WebKitWebDriver and the application
 *
 * Also exported: listProcesses(name) -> [{pid, ppid, name}] for processes named exactly
 * `name` (default "quarn"), processAlive(pid), removeProfile(profile), waitFor(fn, ms),
 * freePort() -> a loopback port nobody listens on now.
 * stop() also waits for (then ends) every process that carries the app's state folder in
 * its environment: WebKit's helpers, and tools the app started.
 */
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const net = require('node:net');
const { spawn, execFileSync } = require('node:child_process');
const { WebDriver, Capabilities } = require('selenium-webdriver');
const http = require('selenium-webdriver/http');

const REPO = path.resolve(__dirname, '..', '..');
const LAUNCHER = path.join(__dirname, 'launch-app.sh');
const DRIVER = process.env.QUARN_WEBDRIVER || '/usr/bin/WebKitWebDriver';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Resolves fn()'s first truthy value; rejects after `ms` with `what` in the message. */
async function waitFor(fn, ms = 10000, what = 'condition') {
  const deadline = Date.now() + ms;
  let lastError;
  for (;;) {
    try {
      const value = await fn();
      if (value) return value;
    } catch (e) {
      lastError = e;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out after ${ms} ms waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
    }
    await sleep(100);
  }
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what} did not finish within ${ms} ms`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function makeProfile() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quarn-e2e-'));
  const profile = {
    root,
    home: path.join(root, 'home'),
    config: path.join(root, 'home', '.config'),
    data: path.join(root, 'home', '.local', 'share'),
    cache: path.join(root, 'home', '.cache'),
    work: path.join(root, 'work'),
  };
  for (const dir of [profile.config, profile.data, profile.cache, profile.work]) fs.mkdirSync(dir, { recursive: true });
  return profile;
}

function removeProfile(profile) {
  if (profile && profile.root) fs.rmSync(profile.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
}

/** Processes named exactly `name` (the kernel's comm; null: every process), with their parent ids. */
function listProcesses(name = 'quarn') {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;
    }
    // pid (comm) state ppid ...; comm may hold spaces and parentheses.
    const open = stat.indexOf('(');
    const close = stat.lastIndexOf(')');
    const comm = stat.slice(open + 1, close);
    const fields = stat.slice(close + 2).split(' ');
    if ((name === null || comm === name) && fields[0] !== 'Z') found.push({ pid: Number(entry), ppid: Number(fields[1]), name: comm });
  }
  return found;
}

function processAlive(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

async function waitForDriver(url, child) {
  await waitFor(async () => {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
    const response = await fetch(`${url}/status`);
    return response.ok;
  }, 10000, 'WebKitWebDriver');
}

const POST_SCRIPT = `
  const done = arguments[arguments.length - 1];
  const message = arguments[0];
  let handler;
  try { handler = window.webkit.messageHandlers.quarn; } catch (e) { handler = undefined; }
  if (!handler) { done({ ok: false, error: 'no bridge in this page' }); return; }
  handler.postMessage(message).then(
    (text) => done({ ok: true, value: JSON.parse(text) }),
    (error) => done({ ok: false, error: error && error.message !== undefined ? String(error.message) : String(error) }));`;

const FIRE_SCRIPT = `
  const [key, message] = arguments;
  window.__e2eAnswers = window.__e2eAnswers || {};
  window.webkit.messageHandlers.quarn.postMessage(message).then(
    (text) => { window.__e2eAnswers[key] = { ok: true, value: JSON.parse(text) }; },
    (error) => { window.__e2eAnswers[key] = { ok: false, error: String(error && error.message) }; });`;

// Records deliveries in window.__e2eEvents, in front of the interface's own client.
const RECORD_SCRIPT = `
  const done = arguments[arguments.length - 1];
  const names = arguments[0];
  window.__e2eEvents = window.__e2eEvents || [];
  const host = window.__quarnHost || (window.__quarnHost = { deliver() {} });
  if (!host.__e2eRecording) {
    const original = host.deliver.bind(host);
    host.deliver = (name, payload) => { window.__e2eEvents.push({ name, payload }); return original(name, payload); };
    host.__e2eRecording = true;
  }
  Promise.all(names.map((event) => window.webkit.messageHandlers.quarn.postMessage({ kind: 'host', op: 'event.listen', args: { event } })))
    .then(() => done(null), (e) => done(String(e && e.message)));`;

class App {
  constructor(fields) {
    Object.assign(this, fields);
    this.fired = 0;
  }

  pid() {
    const file = path.join(this.stateDir, 'app.pid');
    return fs.existsSync(file) ? Number(fs.readFileSync(file, 'utf8').trim()) : null;
  }

  async post(message) {
    return this.driver.executeAsyncScript(POST_SCRIPT, message);
  }

  async invoke(cmd, args = {}) {
    return unwrap(await this.post({ kind: 'invoke', cmd, args }));
  }

  async host(op, args) {
    const message = { kind: 'host', op };
    if (args !== undefined) message.args = args;
    return unwrap(await this.post(message));
  }

  /** Posts without waiting; returns the key for answerOf(). */
  async fire(message) {
    const key = `fired-${++this.fired}`;
    await this.driver.executeScript(FIRE_SCRIPT, key, message);
    return key;
  }

  async answerOf(key) {
    return this.driver.executeScript('return (window.__e2eAnswers || {})[arguments[0]] || null;', key);
  }

  async recordEvents(...names) {
    const error = await this.driver.executeAsyncScript(RECORD_SCRIPT, names);
    if (error) throw new Error(error);
  }

  async recordedEvents() {
    return this.driver.executeScript('return window.__e2eEvents || [];');
  }

  async currentLabel() {
    return this.host('window.current');
  }

  async switchToLabel(label, ms = 10000) {
    await this.switchTo(async () => (await this.currentLabel()) === label, ms, `window labelled ${label}`);
  }

  async switchToTitle(title, ms = 10000) {
    await this.switchTo(async () => (await this.driver.getTitle()) === title, ms, `window titled ${title}`);
  }

  async switchTo(matches, ms, what) {
    await waitFor(async () => {
      for (const handle of await this.driver.getAllWindowHandles()) {
        try {
          await this.driver.switchTo().window(handle);
          if (await matches()) return true;
        } catch {
          // a window that is closing or still loading: try the next one
        }
      }
      return false;
    }, ms, what);
  }

  windows() {
    const text = execFileSync(path.join(this.stage, 'wmclose'), ['--list'], { encoding: 'utf8' });
    return text
      .split('\n')
      .filter(Boolean)
      .map((line) => {
        const [id, size, ...title] = line.split('\t');
        const [width, height] = size.split('x').map(Number);
        return { id, width, height, title: title.join('\t') };
      });
  }

  wmClose(title) {
    execFileSync(path.join(this.stage, 'wmclose'), [title], { stdio: ['ignore', 'ignore', 'pipe'] });
  }

  toolProcesses(name = 'quarn') {
    return this.ownProcesses().filter((p) => p.name === name);
  }

  /** Every live process started for this app (found by its state folder in their environment). */
  ownProcesses() {
    const marker = `QUARN_E2E_STATE_DIR=${this.stateDir}`;
    return listProcesses(null).filter((p) => {
      try {
        return fs.readFileSync(`/proc/${p.pid}/environ`, 'utf8').split('\0').includes(marker);
      } catch {
        return false;
      }
    });
  }

  exitCode() {
    const file = path.join(this.stateDir, 'app.status');
    return fs.existsSync(file) ? Number(fs.readFileSync(file, 'utf8').trim()) : null;
  }

  async waitForExit(ms = 15000) {
    await waitFor(() => this.exitCode() !== null, ms, 'the application to exit');
    return this.exitCode();
  }

  output() {
    const read = (name) => {
      const file = path.join(this.stateDir, name);
      return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
    };
    return { stdout: read('app.stdout'), stderr: read('app.stderr') };
  }

  async screenshot(file) {
    // WebKit answers a screenshot after the page's next drawing. Without compositing (no GPU)
    // a page where nothing changes draws nothing and the answer never comes, so a pixel in
    // the corner changes every frame (two shades the eye cannot tell) until it is taken.
    await this.driver.executeScript(`
      const pixel = document.createElement('div');
      pixel.id = '__screenshot-pixel';
      pixel.style.cssText = 'position:fixed;right:0;bottom:0;width:1px;height:1px;pointer-events:none;z-index:2147483647';
      document.body.appendChild(pixel);
      let odd = false;
      const tick = () => {
        odd = !odd;
        pixel.style.background = odd ? 'rgba(0,0,0,0.01)' : 'rgba(0,0,0,0.02)';
        window.__screenshotFrame = requestAnimationFrame(tick);
      };
      tick();`);
    try {
      fs.writeFileSync(file, Buffer.from(await this.driver.takeScreenshot(), 'base64'));
    } finally {
      await this.driver.executeScript(`
        cancelAnimationFrame(window.__screenshotFrame);
        document.getElementById('__screenshot-pixel')?.remove();`);
    }
  }

  async stop() {
    if (this.stopped) return;
    this.stopped = true;
    if (this.driver && this.exitCode() === null) {
      await withTimeout(this.driver.quit(), 5000, 'ending the session').catch(() => {});
    }
    await stopProcess(this.webDriver);
    const pid = this.pid();
    if (pid && this.exitCode() === null && processAlive(pid)) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }
    // WebKit's helper processes outlive the application for a moment and still write into
    // the profile; wait for them, and end what is left.
    await waitFor(() => this.ownProcesses().length === 0, 5000, 'helper processes').catch(() => {
      for (const p of this.ownProcesses()) {
        try {
          process.kill(p.pid, 'SIGKILL');
        } catch {
          // already gone
        }
      }
    });
    if (this.ownsProfile && !this.keepProfile) removeProfile(this.profile);
    fs.rmSync(this.stateDir, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}

function unwrap(answer) {
  if (answer && answer.ok) return answer.value;
  throw new Error(answer ? answer.error : 'no answer');
}

async function stopProcess(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await withTimeout(ended, 3000, 'WebKitWebDriver').catch(() => child.kill('SIGKILL'));
}

async function startApp(options = {}) {
  const stage = path.resolve(options.stage || process.env.QUARN_STAGE || path.join(REPO, 'build', 'stage'));
  const binary = path.join(stage, 'quarn-gui-e2e');
  if (!fs.existsSync(binary)) throw new Error(`${binary} does not exist: build and stage first (scripts/build)`);
  const ownsProfile = !options.profile;
  const profile = options.profile || makeProfile();
  const stateDir = fs.mkdtempSync(path.join(os.tmpdir(), 'quarn-e2e-state-'));
  const cwd = options.cwd || profile.work;
  fs.mkdirSync(cwd, { recursive: true });

  const env = {
    ...process.env,
    HOME: profile.home,
    XDG_CONFIG_HOME: profile.config,
    XDG_DATA_HOME: profile.data,
    XDG_CACHE_HOME: profile.cache,
    NO_AT_BRIDGE: '1',
    QUARN_E2E_STATE_DIR: stateDir,
    ...(options.env || {}),
  };
  const port = await freePort();
  const log = fs.openSync(path.join(stateDir, 'webdriver.log'), 'a');
  const webDriver = spawn(DRIVER, [`--port=${port}`], { cwd, env, stdio: ['ignore', log, log] });
  fs.closeSync(log);
  const url = `http://127.0.0.1:${port}`;
  const app = new App({ stage, profile, stateDir, webDriver, ownsProfile, keepProfile: !!options.keepProfile });
  try {
    await waitForDriver(url, webDriver);
    const capabilities = new Capabilities({
      'webkitgtk:browserOptions': {
        binary: LAUNCHER,
        args: [binary, '--automation'],
        ...(options.classicScrollbars ? { useOverlayScrollbars: false } : {}),
      },
    });
    const driver = WebDriver.createSession(new http.Executor(new http.HttpClient(url)), capabilities);
    await withTimeout(driver.getSession(), options.timeoutMs || 30000, 'the WebDriver session');
    app.driver = driver;
    await app.driver.manage().setTimeouts({ script: 30000, pageLoad: 30000 });
    await waitFor(
      () => app.driver.executeScript("return document.readyState === 'complete' && location.href;"),
      15000,
      'the main document',
    );
    return app;
  } catch (e) {
    const details = app.output().stderr;
    await app.stop();
    throw new Error(`${e.message}${details ? `\napplication stderr:\n${details}` : ''}`);
  }
}

module.exports = { startApp, listProcesses, processAlive, removeProfile, waitFor, sleep, freePort };
