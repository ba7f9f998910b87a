// The browser as a whole, measured from outside as a user's machine runs it:
// each browser process under one Xvfb, on a session bus of its own, with a
// private HOME and XDG folders, pinned to the same cores as every other
// process of the run, loading a page of one colour from a loopback server.
//
//   start to first paint   process start until the page's colour is on screen (xpaint)
//   first request          process start until the server saw the page's request
//   CPU to paint           user + system seconds of the whole process tree at that paint
//   PSS                    the sum of Pss: over the process tree, 5 s after the load,
//                          with 1 tab and with 10 (each further tab: the difference ÷ 9)
//   Enter to paint         in a new tab, Return on the typed address until the page's colour shows
//   key echo, suggestions  per key of an address typed into the field of a library of 100,000 visits
//
// The peers' sources (webkit_floor.c, xpaint.c, xkeylat.c) are built into the
// peers folder with cc.

import { spawn, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { copyFileSync, cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync,
         writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const PAGE_COLOR = '2e8b57';
// Inside the page area of every browser's window (the floor's is 1024×768 at the origin).
const POINT = [640, 500];
const TABS = 10;
const SETTLE_MS = 5000;
const VISITS = 100_000;
const TYPED = 'news.example';
// x,y,w,h on the screen of Velto's window at the origin: the address field and the suggestion rows.
const TYPING_REGION = '195,86,860,390';
const PAGE = `<!doctype html><html><head><title>Bench</title></head><body style="margin:0;background:#${PAGE_COLOR}">` +
             '<h1>Bench</h1></body></html>';

// ---------------------------------------------------------------------------
// Tools

const TOOLS = {
  webkit_floor: ['webkitgtk-6.0'],
  xpaint: ['x11', 'xdamage'],
  xkeylat: ['x11', 'xtst', 'xdamage'],
};

// Builds the floor and the X watchers into the peers folder when their source is newer.
export function buildTools(source, peers) {
  for (const [tool, packages] of Object.entries(TOOLS)) {
    const c = join(source, `${tool}.c`);
    if (!existsSync(c)) throw new Error(`the peers are missing ${c}`);
    copyFileSync(c, join(peers, `${tool}.c`));
    const out = join(peers, tool);
    if (existsSync(out) && statSync(out).mtimeMs >= statSync(c).mtimeMs) continue;
    const flags = spawnSync('pkg-config', ['--cflags', '--libs', ...packages], { encoding: 'utf8' });
    if (flags.status !== 0) throw new Error(`pkg-config ${packages.join(' ')}: ${flags.stderr.trim()}`);
    const cc = spawnSync('cc', ['-O2', join(peers, `${tool}.c`), '-o', out, ...flags.stdout.trim().split(/\s+/)],
                         { encoding: 'utf8' });
    if (cc.status !== 0) throw new Error(`building ${tool} failed:\n${cc.stderr}`);
  }
}

// GNOME Web is measured only when Debian's package is installed.
export function epiphanyInstalled() {
  const r = spawnSync('dpkg-query', ['-W', '-f=${Status}', 'epiphany-browser'], { encoding: 'utf8' });
  return r.status === 0 && r.stdout.includes('ok installed') && existsSync('/usr/bin/epiphany');
}

// ---------------------------------------------------------------------------
// Processes

// Every process below the root, the root included.
function tree(root) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = readStat(Number(name));
    if (!stat) continue;
    if (!children.has(stat.ppid)) children.set(stat.ppid, []);
    children.get(stat.ppid).push(Number(name));
  }
  const all = [];
  for (const todo = [root]; todo.length;) {
    const pid = todo.pop();
    all.push(pid);
    todo.push(...(children.get(pid) ?? []));
  }
  return all;
}

function readStat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
    // Fields from the state on: ppid is 4th of the file, utime 14th, stime 15th, cutime 16th, cstime 17th.
    return { ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]) };
  } catch {
    return null;
  }
}

const TICKS = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout.trim()) || 100;
const cpuSeconds = root => tree(root).reduce((sum, pid) => sum + (readStat(pid)?.ticks ?? 0), 0) / TICKS;

function pssMiB(root) {
  let kib = 0;
  for (const pid of tree(root)) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (m) kib += Number(m[1]);
    } catch { /* the process ended meanwhile */ }
  }
  return kib / 1024;
}

// A child process with its output gathered and its end awaited.
function start(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  const p = { child, out: '', err: '', done: null };
  child.stdout.on('data', d => { p.out += d; });
  child.stderr.on('data', d => { p.err += d; });
  p.done = new Promise(resolve => child.on('close', (code, signal) => resolve({ code, signal })));
  child.on('error', e => { p.err += e.message; });
  return p;
}

async function until(test, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const v = test();
    if (v) return v;
    if (Date.now() > end) throw new Error(`${what}: not within ${ms / 1000} s`);
    await sleep(20);
  }
}

// Ends the browser and everything it started: TERM, then KILL what is left after 5 s.
async function stop(root) {
  const pids = tree(root);
  for (const pid of pids) try { process.kill(pid, 'SIGTERM'); } catch { /* gone */ }
  const end = Date.now() + 5000;
  while (Date.now() < end && pids.some(pid => existsSync(`/proc/${pid}`) && readStat(pid))) await sleep(50);
  for (const pid of pids) try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
}

// ---------------------------------------------------------------------------
// The machine: one X server and one loopback server for the whole run.

export class Machine {
  constructor({ peers, build, cores, renderer }) {
    this.peers = peers;
    this.velto = join(build, 'platform-shell', 'velto');
    this.cores = cores;
    // A renderer forced on every browser, or none: each draws with the one it picks itself.
    this.renderer = renderer;
    // Per browser, the renderer it drew with, as far as it can be told from outside.
    this.renderers = {};
    this.requests = [];
  }

  async open() {
    if (!existsSync(this.velto)) throw new Error(`${this.velto} is not built`);
    this.server = createServer((req, res) => {
      this.requests.push({ at: Date.now(), url: req.url });
      if (req.url.startsWith('/page.html')) {
        res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
        res.end(PAGE);
      } else {
        res.writeHead(404);
        res.end();
      }
    });
    await new Promise(resolve => this.server.listen(0, '127.0.0.1', resolve));
    this.base = `http://127.0.0.1:${this.server.address().port}/page.html`;
    this.xvfb = start('taskset', ['-c', this.cores, 'Xvfb', '-displayfd', '1', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp']);
    const display = await until(() => /^(\d+)\n/.exec(this.xvfb.out)?.[1], 10000, 'Xvfb starts');
    this.display = `:${display}`;
  }

  async close() {
    this.template?.session.end();
    this.xvfb?.child.kill('SIGTERM');
    await this.xvfb?.done;
    await new Promise(resolve => (this.server ? this.server.close(resolve) : resolve()));
  }

  // A private HOME, XDG folders and session bus; answers the environment and a cleanup.
  session(name) {
    const root = mkdtempSync(join(tmpdir(), `bench-${name}-`));
    const dirs = {};
    for (const d of ['home', 'config', 'data', 'cache', 'runtime']) mkdirSync((dirs[d] = join(root, d)), { mode: 0o700 });
    const env = { ...process.env, DISPLAY: this.display, HOME: dirs.home, XDG_CONFIG_HOME: dirs.config,
                  XDG_DATA_HOME: dirs.data, XDG_CACHE_HOME: dirs.cache, XDG_RUNTIME_DIR: dirs.runtime, GDK_BACKEND: 'x11' };
    delete env.WAYLAND_DISPLAY;
    // A blinking caret would count as a repaint after a key.
    mkdirSync(join(dirs.config, 'gtk-4.0'));
    writeFileSync(join(dirs.config, 'gtk-4.0', 'settings.ini'), '[Settings]\ngtk-cursor-blink = false\n');
    if (this.renderer) env.GSK_RENDERER = this.renderer;
    else delete env.GSK_RENDERER;
    const bus = spawnSync('taskset', ['-c', this.cores, 'dbus-daemon', '--session', '--fork', '--print-address=1', '--print-pid=1'],
                          { encoding: 'utf8', env });
    if (bus.status !== 0) throw new Error(`dbus-daemon: ${bus.stderr}`);
    const [address, pid] = bus.stdout.trim().split('\n');
    env.DBUS_SESSION_BUS_ADDRESS = address;
    return { root, dirs, env, end: () => { try { process.kill(Number(pid), 'SIGTERM'); } catch { /* gone */ } rmSync(root, { recursive: true, force: true }); } };
  }

  // The browser's command and the files its profile needs before it starts.
  command(browser, s, url) {
    if (browser === 'floor') return [join(this.peers, 'webkit_floor'), url];
    if (browser === 'velto') {
      const config = join(s.dirs.config, 'org.velto.Velto');
      mkdirSync(config, { recursive: true });
      // No list downloads: nothing but the loopback server is reached, as for the others.
      writeFileSync(join(config, 'preferences.json'), JSON.stringify({ 'velto.blocking.level': 'off' }));
      if (url) s.env.VELTO_START_URL = url;
      return [this.velto];
    }
    // GNOME Web with a private profile and its ad blocking off.
    const keyfile = join(s.dirs.config, 'glib-2.0', 'settings');
    mkdirSync(keyfile, { recursive: true });
    writeFileSync(join(keyfile, 'keyfile'), '[org/gnome/epiphany/web]\nenable-adblock=false\n');
    s.env.GSETTINGS_BACKEND = 'keyfile';
    const profile = join(s.root, 'epiphany');
    mkdirSync(profile);
    return ['/usr/bin/epiphany', `--profile=${profile}`, url];
  }

  // Whether a window whose title starts so is on screen.
  async shown(env, title) {
    const p = start(join(this.peers, 'xkeylat'), ['-w', title], { env });
    return (await p.done).code === 0;
  }

  // Keys sent to the browser's window and what the screen did after each. Not
  // spawnSync: the loopback server answers from this process meanwhile.
  async xkeylat(env, args) {
    const p = start(join(this.peers, 'xkeylat'), ['-w', '', ...args], { env });
    const { code } = await p.done;
    if (code !== 0) throw new Error(`xkeylat ${args.join(' ')}: ${p.err || code}`);
    return p.out.trim().split('\n').filter(Boolean).map(l => JSON.parse(l));
  }

  // Which renderer the browser drew with: the forced one, Velto's own choice from its log, or GTK's.
  noteRenderer(browser, log) {
    let used;
    if (browser === 'epiphany') used = 'GTK 3, which draws with cairo';
    else if (this.renderer) used = `GSK_RENDERER=${this.renderer}`;
    else if (browser === 'velto') {
      const chose = /GL is drawn in software here \((.*)\): windows draw with (\w+)/.exec(log);
      used = chose ? `${chose[2]}, its own choice on software GL (${chose[1]})`
                   : "GTK's default, no choice logged";
    } else used = "GTK's default (GL where GL exists)";
    this.renderers[browser] = used;
  }

  // Start to paint, CPU to paint, PSS with 1 and 10 tabs, and (with an address field) Enter to paint in a new tab.
  async measure(browser) {
    const s = this.session(browser);
    let root = null;
    try {
      const [command, ...args] = this.command(browser, s, this.base);
      const paint = start(join(this.peers, 'xpaint'), [String(POINT[0]), String(POINT[1]), PAGE_COLOR, '60'], { env: s.env });
      // The watcher is connected before the browser starts.
      await sleep(300);
      const seen = this.requests.length;
      const started = Date.now();
      const proc = start('taskset', ['-c', this.cores, command, ...args], { env: s.env });
      root = proc.child.pid;
      const ended = await paint.done;
      const cpu = cpuSeconds(root);
      this.noteRenderer(browser, proc.err);
      if (ended.code !== 0) throw new Error(`${browser}: the page was not seen on screen within 60 s\n${proc.err.slice(-1500)}`);
      const paintedAt = Number(paint.out.trim()) * 1000;
      const first = this.requests.slice(seen).find(r => r.url.startsWith('/page.html'));
      await sleep(SETTLE_MS);
      const one = pssMiB(root);
      const enter = [];
      const unseen = [];
      for (let tab = 2; tab <= TABS; tab++) {
        const url = `${this.base}?t=${tab}`;
        const before = this.requests.length;
        if (browser === 'floor') {
          process.kill(root, 'SIGUSR2');
        } else {
          // As a person opens a tab: a new tab, the address typed, Return; the colour timed after Return.
          await this.xkeylat(s.env, ['-s', '40', '-t', '3000', 'key:ctrl+t', 'sleep:300', `type:${url}`]);
          const [ret] = await this.xkeylat(s.env, ['-c', `${POINT[0]},${POINT[1]},${PAGE_COLOR}`, '-s', '100', '-t', '20000', 'key:Return']);
          if (ret.color >= 0) enter.push(ret.color);
          else unseen.push(tab);
        }
        await until(() => this.requests.slice(before).some(r => r.url === `/page.html?t=${tab}`), 30000, `${browser} loads tab ${tab}`);
      }
      await sleep(SETTLE_MS);
      const ten = pssMiB(root);
      const got = {
        'start to first paint s': (paintedAt - started) / 1000,
        'start to first request s': first ? (first.at - started) / 1000 : undefined,
        'CPU s to that paint': cpu,
        'PSS 1 tab MiB': one,
        'PSS 10 tabs MiB': ten,
        'each further tab MiB': (ten - one) / (TABS - 1),
      };
      if (browser !== 'floor') {
        // A tab or two missed under load (a key lost, the point covered) leaves the median of the rest.
        if (unseen.length > (TABS - 1) / 2)
          throw new Error(`${browser}: new tabs ${unseen.join(', ')} never showed the page after Return`);
        if (unseen.length) console.log(`  ${browser}: new tabs ${unseen.join(', ')} never showed the page after Return`);
        got['Enter to paint in a new tab ms'] = median(enter);
      }
      return got;
    } finally {
      if (root) await stop(root);
      s.end();
    }
  }

  // A profile whose library holds VISITS visits, made once and copied for each run.
  async libraryTemplate() {
    if (this.template) return this.template;
    const s = this.session('library');
    const [command] = this.command('velto', s, '');
    const proc = start(command, [], { env: s.env });
    const db = join(s.dirs.data, 'org.velto.Velto', 'library.db');
    try {
      await until(() => existsSync(db), 30000, 'the library is made');
      await sleep(2000);
    } finally {
      await stop(proc.child.pid);
    }
    // The shape of the completion benchmark's library: a few sites share the typed words.
    const sql = `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${VISITS})
      INSERT INTO history (id, url, title, visits, typed, last_visit, first_visit)
      SELECT i, 'https://' || h || '/articles/' || i, 'Article ' || i || ' on ' || h, 1 + i % 13, i % 3,
             1700000000000 + i, 1600000000000 + i
      FROM (SELECT i, CASE WHEN i % 50 = 0 THEN 'news.example' || (i % 7) || '.com' ELSE 'site' || (i % 5000) || '.test' END AS h FROM n);`;
    const fill = spawnSync('sqlite3', [db, sql], { encoding: 'utf8' });
    if (fill.status !== 0) throw new Error(`filling the library failed: ${fill.stderr}`);
    this.template = { session: s, data: s.dirs.data };
    return this.template;
  }

  // Per key of TYPED: until the window repaints (echo), and until the suggestions' popup has its rows.
  async typing() {
    const template = await this.libraryTemplate();
    const s = this.session('typing');
    let root = null;
    try {
      cpSync(template.data, s.dirs.data, { recursive: true });
      const [command] = this.command('velto', s, '');
      const proc = start('taskset', ['-c', this.cores, command], { env: s.env });
      root = proc.child.pid;
      // The start page is up and idle.
      const end = Date.now() + 30000;
      while (!(await this.shown(s.env, 'New Tab'))) {
        if (Date.now() > end) throw new Error('the window did not open within 30 s');
        await sleep(100);
      }
      await sleep(3000);
      // The region from the address field's text to the suggestion rows below it: its first
      // change after a key is the echo, its last before the screen settles the rows.
      const keys = (await this.xkeylat(s.env, ['-r', TYPING_REGION, '-s', '300', '-t', '5000', 'key:ctrl+l', 'sleep:500',
                                               `type:${TYPED}`])).slice(1);
      this.noteRenderer('velto', proc.err);
      if (keys.length !== TYPED.length) throw new Error('xkeylat measured fewer keys than typed');
      const echo = keys.map(k => k.reg0).filter(x => x >= 0);
      const rows = keys.slice(1).map(k => k.regN).filter(x => x >= 0);
      if (echo.length < keys.length) throw new Error(`${keys.length - echo.length} keys were never echoed`);
      if (rows.length < keys.length - 1) throw new Error(`${keys.length - 1 - rows.length} later keys showed no suggestions`);
      return { 'key echo ms': median(echo), 'key echo ms, slowest key': Math.max(...echo),
               'suggestions after a later key ms': median(rows), 'suggestions ms, slowest key': Math.max(...rows) };
    } finally {
      if (root) await stop(root);
      s.end();
    }
  }
}

export const median = xs => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
