// The browser as a whole, measured from outside as a user's machine runs it:
// each browser process under one Xvfb, on a session bus of its own, with a
// private HOME and XDG folders, loading a page of one colour from a loopback
// server. The layout is a desktop's: the browsers of every side pinned to the
// same cores, and the X server, the session buses, the paint and key watchers
// and the page server on cores of their own, as a desktop's X server and
// compositor are.
//
//   start to first paint   process start until the page's colour is on screen (xpaint), the
//                          median of three starts a round (as the long page's and the restored
//                          session's, and the CPU to each)
//   first request          process start until the server saw the page's request
//   CPU to paint           user + system seconds of the whole process tree at that paint
//   PSS                    the sum of Pss: over the process tree, 5 s after the load,
//                          with 1 tab and with 10 (each further tab: the difference ÷ 9)
//   UI process alone       the same, of the browser's first process only
//   Enter to paint         in a new tab, Return on the typed address until the page's colour shows
//   long page              start to the first paint of a long page of text, images and boxes; then
//                          the wheel turned at a steady rate: ms per frame while it scrolls, a frame
//                          being a change of the screen over the page (xscroll, the bench's own);
//                          Velto's window sized so that its viewport is the floor's, as in
//                          every pair with the floor
//   restored session       a session of 50 tabs restored at start, only the selected one loading:
//                          start to its paint, CPU to that paint, PSS once settled; the floor
//                          with FLOOR_URLS and FLOOR_LAZY
//   switch to a loaded tab Ctrl+Page_Up/Down between two loaded tabs of that session until the
//                          other's colour shows
//   key echo, suggestions  per key of an address typed into the field of a library of 100,000 visits,
//                          folded and indexed by an earlier start (or said not to be)
//   library starts         start to first paint with 0, 100,000 and 1,000,000 visits in the library
//   typing while kept up   suggestions per key, as above, in a library of 1,000,000 visits an outside
//                          import just wrote, while the browser folds and indexes them
//   warm and cold start    start to first paint of a page with a tracker, blocking on, the filter lists
//                          compiled (warm) or present but not compiled (cold), three of each a round
//                          in turn; the tracker's requests that reached the server on the cold
//                          starts' first page
//
// The floor makes the choices Velto makes on the machine (read from Velto's log:
// pages painted on the CPU, the renderer of its windows) and shows each new tab.
// The peers' sources (webkit_floor.c, xpaint.c, xkeylat.c) and xscroll.c beside
// this file are built into the peers folder with cc.

import { spawn, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { closeSync, copyFileSync, cpSync, existsSync, fsyncSync, mkdirSync, mkdtempSync, openSync, readFileSync, readdirSync,
         rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { crc32, deflateSync } from 'node:zlib';

const PAGE_COLOR = '2e8b57';
// Inside the page area of every browser's window (the floor's is 1024×768 at the origin).
const POINT = [640, 500];
const TABS = 10;
const SETTLE_MS = 5000;
const VISITS = 100_000;
const STARTS_PER_LIBRARY = 11;
// A whole start's first paint differs from the next start's by a tenth or more on a machine with
// other work: each first-paint figure of a round is the median of this many starts of each side,
// each stopped at its paint; the start measured further is another.
export const STARTS_PER_FIRST_PAINT = 3;
// Warm and cold starts a round of the cold-start pair, in turn; its ratio the median of each pair's.
const COLD_PAIRS = 3;
// How often the threads of a first compile are looked at, ms.
const COMPILE_SAMPLE_MS = 50;
const TYPED = 'news.example';
// x,y,w,h on the screen of Velto's window at the origin: the address field and the suggestion rows.
const TYPING_REGION = '195,86,860,390';
const page = color => `<!doctype html><html><head><title>Bench</title></head><body style="margin:0;background:#${color}">` +
                      '<h1>Bench</h1></body></html>';
// The second tab of a restored session, told from the first by its colour.
const OTHER_COLOR = '4169e1';
// The restored session: its first tab selected, the rest loading when first shown.
const SESSION_TABS = 50;
const SWITCHES = 5;
// The cold-start page: the same colour, an image EasyPrivacy's "/__utm.gif" blocks, then one no list
// blocks, whose request says the page's requests were made. Both from "localhost", a third party to
// the page's 127.0.0.1. `s` tells one start's requests from another's.
const TRACKER = '/__utm.gif';
const MARK = '/cold-mark.png';
const coldPage = (port, s) =>
  `<!doctype html><html><head><title>Cold</title></head><body style="margin:0;background:#${PAGE_COLOR}">` +
  `<h1>Cold</h1><img src="http://localhost:${port}${TRACKER}?s=${s}" width="1" height="1">` +
  `<img src="http://localhost:${port}${MARK}?s=${s}" width="1" height="1"></body></html>`;
// The long page: text, images and boxes in a column left of POINT, where the page's colour stays
// clear for the paint watcher; about a hundred screens. Its images are small PNGs of their own.
const LONG_SECTIONS = 120;
const LONG_IMAGES = 12;
const WORDS = ('lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et ' +
               'dolore magna aliqua enim ad minim veniam quis nostrud exercitation ullamco laboris nisi aliquip ex ea ' +
               'commodo consequat duis aute irure in reprehenderit voluptate velit esse cillum fugiat nulla pariatur').split(' ');
function longPage() {
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  const words = n => Array.from({ length: n }, () => WORDS[next() % WORDS.length]).join(' ');
  const parts = [`<!doctype html><html><head><title>Long</title><style>
body{margin:0;background:#${PAGE_COLOR};font:16px/1.5 serif;color:#111}
main{width:580px;margin-left:16px;background:#fdfdf8}
section{padding:8px 14px}
.row{display:flex;gap:8px;margin:8px 0}
.box{flex:1;height:56px;border:2px solid #345;border-radius:8px;box-shadow:2px 2px 4px #0005;padding:4px;font:12px sans-serif}
</style></head><body><main>`];
  for (let i = 0; i < LONG_SECTIONS; i++) {
    parts.push(`<section><h2>Section ${i + 1}: ${words(3)}</h2><p>${words(70)}</p>`,
               `<img src="/long/img-${i % LONG_IMAGES}.png" width="240" height="140" alt="">`,
               `<p>${words(50)}</p><div class="row">`);
    for (let b = 0; b < 4; b++) parts.push(`<div class="box" style="background:hsl(${(i * 37 + b * 90) % 360},60%,80%)">${words(4)}</div>`);
    parts.push(`</div><p>${words(40)}</p></section>`);
  }
  // The page says the size of its viewport: both sides must show the same area of it.
  parts.push("</main><script>new Image().src = '/long/viewport?w=' + innerWidth + '&h=' + innerHeight;</script></body></html>");
  return parts.join('');
}

// A 240×140 PNG of gradients, different per n.
function longImage(n) {
  const w = 240, h = 140;
  const raw = Buffer.alloc((w * 3 + 1) * h);
  for (let y = 0; y < h; y++) {
    raw[y * (w * 3 + 1)] = 0;
    for (let x = 0; x < w; x++) {
      const o = y * (w * 3 + 1) + 1 + x * 3;
      raw[o] = (x * (n + 1)) & 255;
      raw[o + 1] = (y * 2 + n * 20) & 255;
      raw[o + 2] = ((x ^ y) + n * 40) & 255;
    }
  }
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(w, 0);
  header.writeUInt32BE(h, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
                        chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}
// Over the long page's column on every browser's window: the pointer for the wheel, and the
// rectangle whose changes count as frames.
const SCROLL_POINTER = [300, 500];
const SCROLL_RECT = '40,320,300,200';
const SCROLL_CLICKS = 60;
const SCROLL_INTERVAL_MS = 20;
// The wheel's buttons of the passes: 5 down, 4 up.
const SCROLL_PASSES = [5, 4, 5];
// Velto's window (ZUB_WINDOW, its page's part), sized to give the page the floor's viewport of
// 1022×729: a frame paints the same area on both sides and a press of the wheel scrolls as far.
// Velto's own default window is larger. A start that sees another viewport sets the next one right.
const SCROLL_WINDOW = [1022, 785];

// The public lists of the shared test data, under the catalog's identifiers, with the address a
// download from the catalog records first.
const LISTS = [
  { id: 'easylist', file: 'easylist.txt', url: 'https://easylist-downloads.adblockplus.org/easylist.txt' },
  { id: 'easyprivacy', file: 'easyprivacy.txt', url: 'https://easylist-downloads.adblockplus.org/easyprivacy.txt' },
];
// Blocking on with exactly those lists: a custom level of them, its policies those of the light level.
const BLOCKING = {
  'velto.blocking.level': 'custom',
  'velto.blocking.custom': JSON.stringify({ sources: LISTS.map(l => l.id), document_blocking: false,
                                            same_site_blocking: false, added: [] }),
};
const APP = 'org.velto.Velto';

// ---------------------------------------------------------------------------
// Tools

const TOOLS = {
  webkit_floor: ['webkitgtk-6.0'],
  xpaint: ['x11', 'xdamage'],
  xkeylat: ['x11', 'xtst', 'xdamage'],
  // The bench's own, beside this file.
  xscroll: ['x11', 'xtst', 'xdamage'],
};
const OWN_TOOLS = new Set(['xscroll']);
const HERE = dirname(fileURLToPath(import.meta.url));

// Builds the floor and the X watchers into the peers folder when their source is newer.
export function buildTools(source, peers) {
  for (const [tool, packages] of Object.entries(TOOLS)) {
    const c = join(OWN_TOOLS.has(tool) ? HERE : source, `${tool}.c`);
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

// SCHED_BATCH and SCHED_IDLE: the policies of work that gives way.
const BACKGROUND_POLICIES = new Set([3, 5]);

// Each thread of the processes below `root`: its name, CPU seconds so far and whether it runs at a
// background priority (nice 10 or more, or a batch or idle policy).
function threads(root) {
  const out = [];
  for (const pid of tree(root)) {
    let tids;
    try { tids = readdirSync(`/proc/${pid}/task`); } catch { continue; }
    for (const tid of tids) {
      try {
        const text = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const name = text.slice(text.indexOf('(') + 1, text.lastIndexOf(')'));
        const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
        // From the state on: utime is the 14th field of the file, stime 15th, nice 19th, policy 41st.
        out.push({ key: `${pid}/${tid}`, name, cpu: (Number(f[11]) + Number(f[12])) / TICKS,
                   background: Number(f[16]) >= 10 || BACKGROUND_POLICIES.has(Number(f[38])) });
      } catch { /* the thread ended meanwhile */ }
    }
  }
  return out;
}

function pssMiB(root, { alone = false } = {}) {
  let kib = 0;
  for (const pid of alone ? [root] : tree(root)) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (m) kib += Number(m[1]);
    } catch { /* the process ended meanwhile */ }
  }
  return kib / 1024;
}

// Run as root, WebKit gives its IPC threads (ReceiveQueue, EventDispatcher) real-time priority, which
// a person's browser never gets (RLIMIT_RTPRIO is 0): a real-time thread kept busy then starves the
// window's threads on the two pinned cores for a second. Every measured browser starts as a person's
// does: without CAP_SYS_NICE under root, with no real-time allowance otherwise.
export const AS_A_PERSON = process.getuid?.() === 0 ? ['setpriv', '--bounding-set=-sys_nice', '--inh-caps=-sys_nice', '--']
                                                    : ['prlimit', '--rtprio=0:0'];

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

// The files of the folder `from` copied into `to` with their times to the nanosecond. The browser
// tells a library another program wrote since its last clean close by the file's size and time:
// a copy that rounds the time (as Node's copies do, to the millisecond) looks written, and its
// start checks the whole library again, which a person's start does not.
// The source is named with a trailing "/." (which path.join would drop): cp then copies what is in
// it, where with the bare name it makes a folder of that name inside `to`.
function copyKeepingTimes(from, to) {
  mkdirSync(to, { recursive: true });
  const cp = spawnSync('cp', ['-a', '--', `${from}/.`, to], { encoding: 'utf8' });
  if (cp.status !== 0) throw new Error(`copying ${from} to ${to} failed: ${cp.stderr.trim()}`);
  const missing = readdirSync(from).filter(name => !existsSync(join(to, name)));
  if (missing.length) throw new Error(`copying ${from} to ${to} left out ${missing.join(', ')}`);
}

// Every file under `path` written through to the disk.
function flushToDisk(path) {
  if (statSync(path).isDirectory()) {
    for (const name of readdirSync(path)) flushToDisk(join(path, name));
    return;
  }
  const fd = openSync(path, 'r');
  try { fsyncSync(fd); } finally { closeSync(fd); }
}

// A copy of `from` written through to the disk: a library of hundreds of MB still being written
// back when the browser starts stalls its first fsync behind that writeback, which a library
// at rest, as a person's is, never does.
function copyToDisk(from, to) {
  copyKeepingTimes(from, to);
  flushToDisk(to);
}

// The visits a library holds, so that a template that lost them is an error rather than a
// start measured on an empty library.
function checkVisits(db, visits, what) {
  const q = spawnSync('sqlite3', [db, 'SELECT count(*) FROM history'], { encoding: 'utf8' });
  const held = Number(q.stdout.trim());
  if (q.status !== 0 || held !== visits) throw new Error(`${what} holds ${q.status === 0 ? held : q.stderr.trim()} visits, not ${visits}`);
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
// Filter lists in a profile, as a download leaves them: each list's text in the blocker's
// folder of the cache as "<identifier>.txt", and its state in "state.json" there.

// 16 lower-case hex digits of the 64-bit FNV-1a hash of the bytes: the state's content hash.
function fnv1a(bytes) {
  // The prime is 2^40 + 0x1b3: the product is taken in two 32-bit halves.
  let hi = 0xcbf29ce4, lo = 0x84222325;
  for (const b of bytes) {
    lo = (lo ^ b) >>> 0;
    const low = lo * 0x1b3;
    const carry = Math.floor(low / 0x100000000);
    hi = (hi * 0x1b3 + carry + ((lo << 8) >>> 0)) >>> 0;
    lo = low >>> 0;
  }
  return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
}

const blockerDir = cache => join(cache, APP, 'adblock');

// Writes the lists and their states; answers the states written. Fetched now and not due for 30
// days: no start of the run asks for them again, so nothing beyond the loopback server is reached.
function writeLists(testdata, cache) {
  const dir = blockerDir(cache);
  mkdirSync(dir, { recursive: true });
  const now = Math.floor(Date.now() / 1000);
  const lists = {};
  for (const list of LISTS) {
    const path = join(testdata, 'easylist', list.file);
    if (!existsSync(path)) throw new Error(`the shared test data is missing: no ${path}`);
    const text = readFileSync(path);
    writeFileSync(join(dir, `${list.id}.txt`), text);
    lists[list.id] = { url: list.url, etag: null, last_modified: null, fetched_at: now, changed_at: now,
                       next_fetch: now + 30 * 86400, refresh_secs: 4 * 86400, failures: 0, bytes: text.length,
                       content_hash: fnv1a(text), last_result: { result: 'updated' } };
  }
  writeFileSync(join(dir, 'state.json'), JSON.stringify({ version: 1, lists }, null, 2));
  return lists;
}

// Throws unless the lists are on disk as written and their states say no download was tried since.
function checkLists(cache, written, when) {
  const dir = blockerDir(cache);
  for (const list of LISTS) {
    const path = join(dir, `${list.id}.txt`);
    if (!existsSync(path) || statSync(path).size !== written[list.id].bytes)
      throw new Error(`${when}: the list ${path} is not the one written`);
  }
  let state;
  try {
    state = JSON.parse(readFileSync(join(dir, 'state.json'), 'utf8'));
  } catch (e) {
    throw new Error(`${when}: the blocker's state.json cannot be read: ${e.message}`);
  }
  const ids = Object.keys(state.lists ?? {}).sort();
  if (ids.join() !== LISTS.map(l => l.id).sort().join())
    throw new Error(`${when}: the blocker's state holds the lists ${ids.join(', ')}, not only the written ones`);
  for (const list of LISTS) {
    const got = state.lists[list.id], want = written[list.id];
    for (const field of ['fetched_at', 'failures', 'content_hash'])
      if (got[field] !== want[field])
        throw new Error(`${when}: ${list.id}'s ${field} is ${JSON.stringify(got[field])}, not ${JSON.stringify(want[field])}: ` +
                        `a download was tried (${JSON.stringify(got.last_result)})`);
  }
}

// The compiled files of the lists: the engine files, the exported rule folders and WebKit's store of
// compiled rule lists.
function compiledFiles(cache) {
  const dir = blockerDir(cache);
  const found = [];
  if (existsSync(dir))
    for (const name of readdirSync(dir))
      if (name.startsWith('engine-') || name.startsWith('webkit-')) found.push(join(dir, name));
  const store = join(cache, APP, 'content-rules');
  if (existsSync(store)) for (const name of readdirSync(store)) found.push(join(store, name));
  return found;
}

// What a warm start has: an engine file, an exported rule folder and a compiled rule list.
function compiledComplete(cache) {
  const names = compiledFiles(cache).map(p => p.slice(p.lastIndexOf('/') + 1));
  return names.some(n => /^engine-.*\.bin$/.test(n)) && names.some(n => n.startsWith('webkit-') && !n.endsWith('.tmp')) &&
         existsSync(join(cache, APP, 'content-rules')) && readdirSync(join(cache, APP, 'content-rules')).length > 0;
}

// ---------------------------------------------------------------------------
// The machine: one X server and one loopback server for the whole run.

export class Machine {
  constructor({ peers, build, cores, desktopCores, renderer, testdata }) {
    this.peers = peers;
    this.testdata = testdata;
    this.velto = join(build, 'platform-shell', 'velto');
    // The browsers' cores, and the desktop's: the X server, the session buses and the watchers.
    this.cores = cores;
    this.desktopCores = desktopCores;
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
        const c = new URL(req.url, 'http://x').searchParams.get('c');
        res.end(page(/^[0-9a-f]{6}$/.test(c ?? '') ? c : PAGE_COLOR));
      } else if (req.url.startsWith('/long.html')) {
        res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
        res.end((this.longPage ??= longPage()));
      } else if (req.url.startsWith('/long/viewport?')) {
        res.writeHead(204);
        res.end();
      } else if (/^\/long\/img-\d+\.png$/.test(req.url)) {
        res.writeHead(200, { 'content-type': 'image/png', 'cache-control': 'no-store' });
        res.end(longImage(Number(/\d+/.exec(req.url)[0])));
      } else if (req.url.startsWith('/cold.html?s=')) {
        res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
        res.end(coldPage(this.server.address().port, new URL(req.url, 'http://x').searchParams.get('s')));
      } else {
        res.writeHead(404);
        res.end();
      }
    });
    await new Promise(resolve => this.server.listen(0, '127.0.0.1', resolve));
    this.origin = `http://127.0.0.1:${this.server.address().port}`;
    this.base = `${this.origin}/page.html`;
    // Without -noreset the server starts over whenever its last client leaves, and a paint
    // watcher connecting just after one browser's end, before the next starts, is refused.
    this.xvfb = start('taskset', ['-c', this.desktopCores, 'Xvfb', '-displayfd', '1', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp',
                                  '-noreset']);
    const display = await until(() => /^(\d+)\n/.exec(this.xvfb.out)?.[1], 10000, 'Xvfb starts');
    this.display = `:${display}`;
  }

  async close() {
    for (const kept of [...(this.rawLibraries?.values() ?? []), ...(this.keptLibraries?.values() ?? [])]) kept.session.end();
    this.listsProfile?.session.end();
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
    const bus = spawnSync('taskset', ['-c', this.desktopCores, 'dbus-daemon', '--session', '--fork', '--print-address=1', '--print-pid=1'],
                          { encoding: 'utf8', env });
    if (bus.status !== 0) throw new Error(`dbus-daemon: ${bus.stderr}`);
    const [address, pid] = bus.stdout.trim().split('\n');
    env.DBUS_SESSION_BUS_ADDRESS = address;
    return { root, dirs, env, end: () => { try { process.kill(Number(pid), 'SIGTERM'); } catch { /* gone */ } rmSync(root, { recursive: true, force: true }); } };
  }

  // What Velto chooses on this machine, read from its log on one start: whether pages paint on
  // the CPU and which renderer draws its windows. The floor is then run with the same choices and
  // with each new tab shown, as Velto shows a tab it opens.
  async choices() {
    if (this.chosen) return this.chosen;
    const s = this.session('choices');
    let root = null, log = '';
    try {
      await this.startToPaint('velto', s, this.command('velto', s, this.base), 'velto, to read its choices', {
        running: proc => { root = proc.child.pid; log = proc; },
      });
    } finally {
      if (root) await stop(root);
      s.end();
    }
    const err = log.err ?? '';
    const env = { FLOOR_SHOW: '1' };
    if (/web pages paint on the CPU/.test(err)) env.FLOOR_POLICY = 'never';
    const drawn = /windows draw with (\w+)/.exec(err)?.[1];
    if (!this.renderer && drawn) env.GSK_RENDERER = drawn;
    this.chosen = { env, text: Object.entries(env).map(([k, v]) => `${k}=${v}`).join(' ') +
                                (this.renderer ? ` GSK_RENDERER=${this.renderer} (forced)` : '') };
    return this.chosen;
  }

  // The browser's command and the files its profile needs before it starts.
  command(browser, s, url, preferences = { 'velto.blocking.level': 'off' }) {
    if (browser === 'floor') {
      Object.assign(s.env, this.chosen?.env ?? {});
      return [join(this.peers, 'webkit_floor'), url];
    }
    if (browser === 'velto') {
      // The floor's viewport, so that both paint and hold the same number of pixels.
      this.scrollWindow ??= SCROLL_WINDOW;
      s.env.ZUB_WINDOW ??= this.scrollWindow.join('x');
      const config = join(s.dirs.config, 'org.velto.Velto');
      mkdirSync(config, { recursive: true });
      // By default no lists and no downloads: nothing but the loopback server is reached, as for the others.
      writeFileSync(join(config, 'preferences.json'), JSON.stringify(preferences));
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

  // One of the X watchers of the peers folder, on the desktop's cores.
  watcher(tool, args, options) {
    return start('taskset', ['-c', this.desktopCores, join(this.peers, tool), ...args], options);
  }

  // Whether a window whose title starts so is on screen.
  async shown(env, title) {
    const p = this.watcher('xkeylat', ['-w', title], { env });
    return (await p.done).code === 0;
  }

  // Keys sent to the browser's window and what the screen did after each. Not
  // spawnSync: the loopback server answers from this process meanwhile.
  async xkeylat(env, args) {
    const p = this.watcher('xkeylat', ['-w', '', ...args], { env });
    const { code } = await p.done;
    if (code !== 0) throw new Error(`xkeylat ${args.join(' ')}: ${p.err || code}`);
    return p.out.trim().split('\n').filter(Boolean).map(l => JSON.parse(l));
  }

  // Which renderer the browser drew with: the forced one, Velto's own choice from its log, or GTK's.
  noteRenderer(browser, log) {
    let used;
    if (browser === 'epiphany') used = 'GTK 3, which draws with cairo';
    else if (browser === 'floor') used = `${this.chosen?.text ?? "WebKitGTK's and GTK's defaults"}, as Velto chose here`;
    else if (this.renderer) used = `GSK_RENDERER=${this.renderer}`;
    else if (browser === 'velto') {
      const chose = /GL is drawn in software here \((.*)\): windows draw with (\w+)/.exec(log);
      used = chose ? `${chose[2]}, its own choice on software GL (${chose[1]})`
                   : "GTK's default, no choice logged";
    } else used = "GTK's default (GL where GL exists)";
    if (browser === 'velto') used += `; ZUB_WINDOW=${(this.scrollWindow ?? SCROLL_WINDOW).join('x')}, the floor's viewport`;
    else if (browser === 'floor') used += '; its window 1024×768';
    this.renderers[browser] = used;
  }

  // Starts a browser's command on the run's cores, its paint watcher connected first, and waits
  // until the page's colour is on screen. `running` gets the process as soon as it is started,
  // `painted` runs the moment the colour shows; answers the server's requests before the start,
  // when it started and when the colour showed (ms). `what` names the start in an error.
  async startToPaint(browser, s, [command, ...args], what, { running = () => {}, painted = () => {} } = {}) {
    const paint = this.watcher('xpaint', [String(POINT[0]), String(POINT[1]), PAGE_COLOR, '60'], { env: s.env });
    // The watcher is connected before the browser starts.
    await sleep(300);
    const seen = this.requests.length;
    const started = Date.now();
    const proc = start(AS_A_PERSON[0], [...AS_A_PERSON.slice(1), 'taskset', '-c', this.cores, command, ...args], { env: s.env });
    running(proc);
    const ended = await paint.done;
    painted();
    this.noteRenderer(browser, proc.err);
    if (ended.code !== 0) throw new Error(`${what}: the page was not seen on screen within 60 s\n${proc.err.slice(-1500)}`);
    return { seen, started, paintedAt: Number(paint.out.trim()) * 1000 };
  }

  // How each start of a first-paint figure is made: `kind` 'page' (the page of one colour),
  // 'restored' (a restored session) or 'long' (the long page). Its name in an error, and
  // `prepare`, which gives a fresh profile and the command ({ s, command }).
  starting(kind, browser) {
    if (kind === 'page') {
      return { what: browser, prepare: () => {
        const s = this.session(browser);
        return { s, command: this.command(browser, s, this.base) };
      } };
    }
    if (kind === 'restored') {
      // The second tab of its own colour.
      const urls = [];
      for (let i = 1; i <= SESSION_TABS; i++) urls.push(i === 2 ? `${this.base}?c=${OTHER_COLOR}&r=2` : `${this.base}?r=${i}`);
      return { what: `${browser}, restored session`, prepare: () => {
        const s = this.session(`${browser}-restored`);
        if (browser === 'floor') {
          const list = join(s.root, 'tabs.txt');
          writeFileSync(list, urls.slice(1).join('\n') + '\n');
          const command = this.command('floor', s, urls[0]);
          Object.assign(s.env, { FLOOR_URLS: list, FLOOR_LAZY: '1', FLOOR_SHOW: '' });
          return { s, command };
        }
        const now = Date.now();
        const session = { tabs: urls.map((url, i) => ({ url, title: `Bench ${i + 1}`, viewed: now - i })), selected: 0 };
        // In the session's own file, as the browser keeps it from one start to the next (a session
        // still in the preferences is moved there once, with its writes synced, at the first start
        // after an update: not the start a person makes every day).
        const data = join(s.dirs.data, 'org.velto.Velto');
        mkdirSync(data, { recursive: true, mode: 0o700 });
        writeFileSync(join(data, 'session.json'), JSON.stringify({ 'velto.session': JSON.stringify(session) }), { mode: 0o600 });
        return { s, command: this.command('velto', s, '') };
      } };
    }
    if (kind === 'long') {
      return { what: `${browser}, long page`, prepare: () => {
        this.scrollWindow ??= SCROLL_WINDOW;
        const s = this.session(`${browser}-scroll`);
        if (browser === 'velto') s.env.ZUB_WINDOW = this.scrollWindow.join('x');
        return { s, command: this.command(browser, s, `${this.origin}/long.html`) };
      } };
    }
    throw new Error(`no first paint of kind ${kind}`);
  }

  // One start of a first-paint figure (see `starting`), stopped once its page is on screen: its
  // first paint (s) and the CPU seconds of its process tree to it.
  async paintOnce(browser, kind) {
    if (browser === 'floor') await this.choices();
    const { what, prepare } = this.starting(kind, browser);
    const { s, command } = prepare();
    let root = null;
    try {
      let cpu;
      const { started, paintedAt } = await this.startToPaint(browser, s, command, what, {
        running: proc => { root = proc.child.pid; },
        painted: () => { cpu = cpuSeconds(root); },
      });
      return { paint: (paintedAt - started) / 1000, cpu };
    } finally {
      if (root) await stop(root);
      s.end();
    }
  }

  // The starts of a first-paint figure, one after another. The bench's rounds make them side by
  // side instead, a start of each browser in turn, and hand them to the measure.
  async firstPaints(browser, kind) {
    const got = [];
    for (let n = 0; n < STARTS_PER_FIRST_PAINT; n++) got.push(await this.paintOnce(browser, kind));
    return got;
  }

  // A measure's start of `kind`, after its first paints: those `given` (made side by side with
  // the other browser's) or made here one after another; and the name, profile and command of
  // the start measured further.
  async begin(kind, browser, given) {
    if (browser === 'floor') await this.choices();
    const paints = given ?? await this.firstPaints(browser, kind);
    const { what, prepare } = this.starting(kind, browser);
    return { paints, what, ...prepare() };
  }

  // Start to paint, CPU to paint, PSS with 1 and 10 tabs, and (with an address field) Enter to paint in a new tab.
  async measure(browser, given) {
    const { paints, what, s, command } = await this.begin('page', browser, given);
    let root = null;
    try {
      const { seen, started } = await this.startToPaint(browser, s, command, what, {
        running: proc => { root = proc.child.pid; },
      });
      const first = this.requests.slice(seen).find(r => r.url.startsWith('/page.html'));
      await sleep(SETTLE_MS);
      const one = pssMiB(root);
      const ui = pssMiB(root, { alone: true });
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
        'start to first paint s': median(paints.map(p => p.paint)),
        'start to first request s': first ? (first.at - started) / 1000 : undefined,
        'CPU s to that paint': median(paints.map(p => p.cpu)),
        'PSS 1 tab MiB': one,
        'PSS 1 tab, UI process alone MiB': ui,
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

  // A restored session of SESSION_TABS tabs, the first selected and the rest loading when first
  // shown: start to the first tab's paint, CPU to that paint and PSS once settled; then the
  // switch to a tab already loaded, Ctrl+Page_Up and Ctrl+Page_Down between the first two tabs
  // (each of its own colour) until the other's colour shows.
  async restored(browser, given) {
    const { paints, what, s, command } = await this.begin('restored', browser, given);
    let root = null;
    try {
      await this.startToPaint(browser, s, command, what, {
        running: proc => { root = proc.child.pid; },
      });
      if (browser === 'floor')
        this.renderers['floor, restored session'] = `${this.chosen.text.replace('FLOOR_SHOW=1 ', '')} FLOOR_URLS=(${SESSION_TABS - 1} tabs) ` +
                                                    'FLOOR_LAZY=1, as Velto chose here';
      await sleep(SETTLE_MS);
      const pss = pssMiB(root);
      const watch = color => ['-c', `${POINT[0]},${POINT[1]},${color}`, '-s', '100', '-t', '20000'];
      // The second tab loads on its first showing; after that both are loaded.
      const [first] = await this.xkeylat(s.env, [...watch(OTHER_COLOR), 'key:ctrl+Page_Down']);
      if (first.color < 0) throw new Error(`${browser}: the restored session's second tab never showed its page`);
      await sleep(1000);
      const switches = [];
      for (let i = 0; i < SWITCHES; i++) {
        for (const [key, color] of [['ctrl+Page_Up', PAGE_COLOR], ['ctrl+Page_Down', OTHER_COLOR]]) {
          const [k] = await this.xkeylat(s.env, [...watch(color), `key:${key}`]);
          if (k.color >= 0) switches.push(k.color);
          await sleep(300);
        }
      }
      if (switches.length < SWITCHES) throw new Error(`${browser}: ${2 * SWITCHES - switches.length} tab switches never showed the tab`);
      return { 'restored session: start to first paint s': median(paints.map(p => p.paint)),
               'restored session: CPU s to that paint': median(paints.map(p => p.cpu)),
               'restored session: PSS MiB': pss,
               'switch to a loaded tab ms': median(switches) };
    } finally {
      if (root) await stop(root);
      s.end();
    }
  }

  // The long page: start to its first paint, then the wheel turned down at a steady rate once it
  // has loaded, and the frames the window showed meanwhile.
  async scroll(browser, given) {
    const { paints, what, s, command } = await this.begin('long', browser, given);
    let root = null;
    try {
      const { started, paintedAt } = await this.startToPaint(browser, s, command, what, {
        running: proc => { root = proc.child.pid; },
      });
      const said = await until(() => this.requests.find(r => r.at >= started && r.url.startsWith('/long/viewport?')), 30000,
                               `${browser} says its viewport`);
      const q = new URL(said.url, 'http://x').searchParams;
      const viewport = [Number(q.get('w')), Number(q.get('h'))];
      this.viewports ??= {};
      this.viewports[browser] = viewport;
      const floor = this.viewports.floor;
      if (browser === 'velto' && floor && viewport.join() !== floor.join()) {
        // The next start gets a window that makes up the difference.
        this.scrollWindow = [this.scrollWindow[0] + floor[0] - viewport[0], this.scrollWindow[1] + floor[1] - viewport[1]];
        throw new Error(`velto's viewport is ${viewport.join('×')}, the floor's ${floor.join('×')}: ` +
                        `its next window is ${this.scrollWindow.join('×')}`);
      }
      if (browser === 'velto') this.renderers['velto, long page'] = `ZUB_WINDOW=${s.env.ZUB_WINDOW}, a viewport of ${viewport.join('×')}`;
      else this.renderers['floor, long page'] = `its window 1024×768, a viewport of ${viewport.join('×')}`;
      await until(() => this.requests.some(r => r.at >= started && r.url === `/long/img-${LONG_IMAGES - 1}.png`), 30000,
                  `${browser} loads the long page's images`);
      await sleep(2000);
      // Down, up and down again: the median pass, so that one pass slowed by the load does not decide.
      const passes = [];
      for (const button of SCROLL_PASSES) {
        const p = this.watcher('xscroll', ['-p', SCROLL_POINTER.join(','), '-r', SCROLL_RECT, '-n', String(SCROLL_CLICKS),
                                                      '-i', String(SCROLL_INTERVAL_MS), '-b', String(button), '-s', '500', '-t', '20000'],
                        { env: s.env });
        const { code } = await p.done;
        if (code !== 0) throw new Error(`xscroll: ${p.err || code}`);
        const r = JSON.parse(p.out.trim());
        if (r.frames < 10) throw new Error(`${browser}: the long page showed ${r.frames} frames while the wheel turned`);
        passes.push(r);
      }
      const perFrame = median(passes.map(r => r.ms_per_frame));
      const asked = this.requests.find(r => r.at >= started && r.url === '/long.html');
      return { 'long page: start to first paint s': median(paints.map(p => p.paint)),
               // Where the time goes: the start until the page is asked for, then the page itself.
               'long page: start to its request s': (asked.at - started) / 1000,
               'long page: request to first paint ms': paintedAt - asked.at,
               'scrolling: ms per frame': perFrame,
               'scrolling: frames per s': 1000 / perFrame,
               'scrolling: frames per pass': median(passes.map(r => r.frames)),
               'scrolling: last frame after the last press ms': median(passes.map(r => r.last - r.sent)) };
    } finally {
      if (root) await stop(root);
      s.end();
    }
  }

  // A profile whose library holds `visits` visits as a shell writes them: the search rows' folded
  // texts and their index left to the browser. Made once per count and copied for each run.
  async rawLibrary(visits) {
    this.rawLibraries ??= new Map();
    if (this.rawLibraries.has(visits)) return this.rawLibraries.get(visits);
    const s = this.session(`library-${visits}`);
    const [command] = this.command('velto', s, '');
    const proc = start(command, [], { env: s.env });
    const db = join(s.dirs.data, APP, 'library.db');
    try {
      await until(() => existsSync(db), 30000, 'the library is made');
      await sleep(2000);
    } finally {
      await stop(proc.child.pid);
    }
    if (visits > 0) {
      // The shape of the completion benchmark's library: a few sites share the typed words.
      const sql = `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${visits})
        INSERT INTO history (id, url, title, visits, typed, last_visit, first_visit)
        SELECT i, 'https://' || h || '/articles/' || i, 'Article ' || i || ' on ' || h, 1 + i % 13, i % 3,
               1700000000000 + i, 1600000000000 + i
        FROM (SELECT i, CASE WHEN i % 50 = 0 THEN 'news.example' || (i % 7) || '.com' ELSE 'site' || (i % 5000) || '.test' END AS h FROM n);`;
      const fill = spawnSync('sqlite3', [db, sql], { encoding: 'utf8' });
      if (fill.status !== 0) throw new Error(`filling the library failed: ${fill.stderr}`);
    }
    checkVisits(db, visits, `the library of ${visits} visits as filled`);
    // The first round's starts come right after the libraries are made: what was just written of
    // them is on the disk before, not written back while those starts run.
    flushToDisk(s.dirs.data);
    const made = { session: s, data: s.dirs.data, kept: false };
    this.rawLibraries.set(visits, made);
    return made;
  }

  // The same library as the browser leaves it: one start folds and indexes what the shell wrote,
  // and its clean end notes that nothing is left to check. When that start does not finish within
  // its time, the raw library is used and said so: its measured starts pay the refill.
  async keptLibrary(visits) {
    this.keptLibraries ??= new Map();
    if (this.keptLibraries.has(visits)) return this.keptLibraries.get(visits);
    const raw = await this.rawLibrary(visits);
    const s = this.session(`kept-${visits}`);
    copyKeepingTimes(raw.data, s.dirs.data);
    const [command] = this.command('velto', s, '');
    const started = Date.now();
    const proc = start(command, [], { env: s.env });
    const db = join(s.dirs.data, APP, 'library.db');
    const whole = () => spawnSync('sqlite3', [db, 'SELECT (SELECT count(*) FROM history_search WHERE folded IS NULL) = 0 AND ' +
                                                  '(SELECT count(*) FROM history_grams) = (SELECT count(*) FROM history)'],
                                  { encoding: 'utf8' }).stdout.trim() === '1';
    let kept = true;
    try {
      for (const end = Date.now() + 600_000; !whole();) {
        if (Date.now() > end) { kept = false; break; }
        await sleep(500);
      }
    } finally {
      await stop(proc.child.pid);
    }
    checkVisits(db, visits, `the library of ${visits} visits after the start that keeps it`);
    const state = join(s.dirs.data, APP, 'library.db.state');
    kept &&= existsSync(state) && readFileSync(state, 'utf8').startsWith('closed ');
    if (!kept) {
      console.log(`  library of ${visits} visits: not left folded, indexed and closed by one start; its first start pays the refill`);
      s.end();
      this.keptLibraries.set(visits, raw);
      return raw;
    }
    console.log(`  library of ${visits} visits: folded and indexed by one start in ${((Date.now() - started) / 1000).toFixed(1)} s`);
    flushToDisk(s.dirs.data);
    const made = { session: s, data: s.dirs.data, kept: true };
    this.keptLibraries.set(visits, made);
    return made;
  }

  // Start to first paint of the page with a library of `template`'s; `name` says which in an error.
  // A session holding a copy of the library, written through to the disk.
  withLibrary(template) {
    const s = this.session('library-start');
    copyToDisk(template.data, s.dirs.data);
    return s;
  }

  async paintWithLibrary(s, name) {
    let root = null;
    try {
      const { started, paintedAt } = await this.startToPaint('velto', s, this.command('velto', s, this.base), `velto with ${name}`,
                                                             { running: proc => { root = proc.child.pid; } });
      return (paintedAt - started) / 1000;
    } finally {
      if (root) await stop(root);
      s.end();
    }
  }

  // Start to first paint with no visits, 100,000 and 1,000,000 as the browser leaves them, and
  // 1,000,000 as a shell wrote them (texts unfolded, no index): the page waits for none of it.
  // On this machine one start differs from the next by a tenth and the load drifts over a
  // round, so three starts a library, or medians taken minutes apart, say more about the
  // machine than the library. Each pass starts every library once, and a library's ratio is
  // the median over the passes of its start ÷ the empty library's start in the same pass,
  // a few seconds apart; STARTS_PER_LIBRARY passes. The slowest single start stands as it is.
  async libraryStarts() {
    const libraries = [['no visits', () => this.keptLibrary(0)], ['100,000 visits', () => this.keptLibrary(100_000)],
                       ['1,000,000 visits', () => this.keptLibrary(1_000_000)],
                       ['1,000,000 visits unfolded', () => this.rawLibrary(1_000_000)]];
    const times = libraries.map(() => []);
    // Each pass begins one library further on, so a machine that slows within a pass does not
    // always slow the same library.
    // A pass's copies are all made before its first start: a start straight after copying and
    // writing out half a gigabyte is slower, and copied before each start, only the largest
    // libraries' starts would pay for it.
    for (let n = 0; n < STARTS_PER_LIBRARY; n++) {
      const copies = [];
      try {
        for (const [, library] of libraries) copies.push(this.withLibrary(await library()));
        for (let k = 0; k < libraries.length; k++) {
          const i = (n + k) % libraries.length;
          times[i].push(await this.paintWithLibrary(copies[i], libraries[i][0]));
        }
      } finally {
        // A start that failed leaves the pass's other copies; ending one twice does nothing.
        for (const s of copies) s.end();
      }
    }
    // Each library's starts, and which was the slowest: a slow start is told from the
    // library it had, and from its place among the starts of the round.
    const slowest = Math.max(...times.flat());
    const at = times.findIndex(t => t.includes(slowest));
    console.log(`  library starts s: ${libraries.map(([name], i) => `${name} ${times[i].map(t => t.toFixed(2)).join(' ')}`).join('; ')}; ` +
                `the slowest ${slowest.toFixed(2)} with ${libraries[at][0]}, its start ${times[at].indexOf(slowest) + 1} of ${STARTS_PER_LIBRARY}`);
    const [none, hundred, million, raw] = times.map(median);
    const toNone = i => median(times[i].map((t, n) => t / times[0][n]));
    return { 'first paint, no visits s': none, 'first paint, 100,000 visits s': hundred,
             'first paint, 1,000,000 visits s': million, 'first paint, 1,000,000 unfolded s': raw,
             '100,000 visits ÷ none': toNone(1), '1,000,000 visits ÷ none': toNone(2),
             'slowest first paint s': slowest };
  }

  // Velto started as a person starts it on a copy of `template`'s library, its start page up;
  // `running` is handed the process once started.
  async startForTyping(template, s, running) {
    copyKeepingTimes(template.data, s.dirs.data);
    const [command] = this.command('velto', s, '');
    const proc = start(AS_A_PERSON[0], [...AS_A_PERSON.slice(1), 'taskset', '-c', this.cores, command], { env: s.env });
    running(proc);
    const end = Date.now() + 30000;
    while (!(await this.shown(s.env, 'New Tab'))) {
      if (Date.now() > end) throw new Error('the window did not open within 30 s');
      await sleep(100);
    }
    return proc;
  }

  // Per key of TYPED into the focused window: until it repaints (echo), and until the suggestions'
  // popup has its rows.
  async typeKeys(s, proc) {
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
    return { echo, rows };
  }

  // Per key of TYPED: until the window repaints (echo), and until the suggestions' popup has its rows.
  async typing() {
    const template = await this.keptLibrary(VISITS);
    const s = this.session('typing');
    let root = null;
    try {
      const proc = await this.startForTyping(template, s, p => { root = p.child.pid; });
      // The start page is up and idle.
      await sleep(3000);
      const { echo, rows } = await this.typeKeys(s, proc);
      return { 'key echo ms': median(echo), 'key echo ms, slowest key': Math.max(...echo),
               'suggestions after a later key ms': median(rows), 'suggestions ms, slowest key': Math.max(...rows) };
    } finally {
      if (root) await stop(root);
      s.end();
    }
  }

  // The same keys typed into a library of 1,000,000 visits an outside import just wrote, while the
  // browser folds and indexes them (it does so for over a minute): typed once the upkeep has begun,
  // and measured only if it is still under way after the last key.
  async typingWhileKeptUp() {
    const template = await this.rawLibrary(1_000_000);
    const s = this.session('typing-upkeep');
    const db = join(s.dirs.data, APP, 'library.db');
    const unfolded = () => Number(spawnSync('sqlite3', [db, 'SELECT count(*) FROM history_search WHERE folded IS NULL'],
                                            { encoding: 'utf8' }).stdout.trim());
    let root = null;
    try {
      const proc = await this.startForTyping(template, s, p => { root = p.child.pid; });
      const all = unfolded();
      if (!(all > 0)) throw new Error(`typing while kept up: the imported library has nothing to fold (${all})`);
      for (const end = Date.now() + 60000; unfolded() >= all;) {
        if (Date.now() > end) throw new Error('typing while kept up: the upkeep did not begin within 60 s');
        await sleep(500);
      }
      const { rows } = await this.typeKeys(s, proc);
      const left = unfolded();
      if (!(left > 0)) throw new Error('typing while kept up: the upkeep ended before the last key');
      console.log(`  typing while kept up: ${all - left} of ${all} texts folded by the last key`);
      return { 'suggestions while the upkeep runs ms': median(rows), 'suggestions while the upkeep runs ms, slowest key': Math.max(...rows) };
    } finally {
      if (root) await stop(root);
      s.end();
    }
  }

  // The cold-start page's address for one start, named by `s`.
  coldUrl(s) { return `${this.origin}/cold.html?s=${s}`; }

  // The requests of one start for the page's tracker and for its mark.
  coldRequests(s, since) {
    const seen = this.requests.slice(since);
    return { trackers: seen.filter(r => r.url === `${TRACKER}?s=${s}`).length,
             marked: seen.some(r => r.url === `${MARK}?s=${s}`) };
  }

  // A profile holding the lists, compiled by one start on the cold-start page; made once for the run.
  // Before it, the floor loads the page without any blocking: its tracker must reach the server, or
  // a count of 0 would say nothing.
  async listsTemplate() {
    if (this.listsProfile) return this.listsProfile;
    const control = this.session('floor-tracker');
    let root = null;
    try {
      const since = this.requests.length;
      const proc = start('taskset', ['-c', this.cores, join(this.peers, 'webkit_floor'), this.coldUrl('control')], { env: control.env });
      root = proc.child.pid;
      await until(() => this.coldRequests('control', since).trackers > 0, 30000,
                  "without blocking, the cold-start page's tracker reaches the server");
    } finally {
      if (root) await stop(root);
      control.end();
    }
    const s = this.session('lists');
    const written = writeLists(this.testdata, s.dirs.cache);
    const [command] = this.command('velto', s, this.coldUrl('template'), BLOCKING);
    const started = Date.now();
    const proc = start('taskset', ['-c', this.cores, command], { env: s.env });
    try {
      await until(() => compiledComplete(s.dirs.cache), 120000, 'the first start with the lists compiles them');
      const names = compiledFiles(s.dirs.cache).map(p => p.slice(s.dirs.cache.length + 1));
      console.log(`  cold-start: the template's first start had the lists compiled ${((Date.now() - started) / 1000).toFixed(2)} s ` +
                  `after it began: ${names.join(', ')}`);
      // The files are renamed into place; whatever follows them is written meanwhile.
      await sleep(2000);
    } catch (e) {
      throw new Error(`${e.message}\ncompiled: ${compiledFiles(s.dirs.cache).join(', ') || 'nothing'}\n${proc.err.slice(-1500)}`);
    } finally {
      await stop(proc.child.pid);
    }
    checkLists(s.dirs.cache, written, 'after the first start with the lists');
    this.listsProfile = { session: s, written };
    return this.listsProfile;
  }

  // One start of Velto on a profile copied from `from` (config, data and cache), with blocking on:
  // until the cold-start page's colour is on screen, and the tracker's requests on that page.
  async firstPage(from, kind) {
    const { written } = this.listsProfile;
    const s = this.session(kind);
    let root = null;
    try {
      for (const d of ['config', 'data', 'cache']) cpSync(from[d], s.dirs[d], { recursive: true });
      if (kind === 'cold') {
        for (const path of compiledFiles(s.dirs.cache)) rmSync(path, { recursive: true, force: true });
        const left = compiledFiles(s.dirs.cache);
        if (left.length) throw new Error(`cold start: the compiled files ${left.join(', ')} were not removed`);
      } else if (!compiledComplete(s.dirs.cache)) {
        throw new Error(`warm start: the profile lacks compiled lists (it holds ${compiledFiles(s.dirs.cache).join(', ') || 'none'})`);
      }
      checkLists(s.dirs.cache, written, `${kind} start, before it`);
      // The copy is on the disk before the start, as a person's profile is: its tens of MB (the
      // lists, the engine, the rules and WebKit's compiled store) written back meanwhile would hold
      // every sync of the start behind them.
      for (const d of ['config', 'data', 'cache']) flushToDisk(s.dirs[d]);
      const token = `${kind}-${Date.now()}`;
      let ready;
      const { seen: since, started, paintedAt } = await this.startToPaint('velto', s, this.command('velto', s, this.coldUrl(token), BLOCKING),
                                                                          `${kind} start`, {
        running: proc => {
          root = proc.child.pid;
          // When the blocker said it is ready, for where a slow start's time went.
          proc.child.stderr.on('data', () => { ready ??= /content blocking: Ready/.test(proc.err) ? Date.now() : undefined; });
        },
      });
      await until(() => this.coldRequests(token, since).marked, 30000, `${kind} start: the page's requests reach the server`);
      // A tracker let through is asked for before the mark; its request has this long to arrive.
      await sleep(1000);
      const { trackers } = this.coldRequests(token, since);
      await stop(root);
      root = null;
      checkLists(s.dirs.cache, written, `${kind} start, after it`);
      return { s, paint: (paintedAt - started) / 1000, trackers, ready: ready === undefined ? undefined : (ready - started) / 1000,
               compiled: compiledFiles(s.dirs.cache).map(p => p.slice(p.lastIndexOf('/') + 1)) };
    } catch (e) {
      s.end();
      throw e;
    } finally {
      if (root) await stop(root);
    }
  }

  // A warm start (lists compiled), then a cold one on the same profile without its compiled files;
  // COLD_PAIRS such pairs. The ratio is the median of each pair's; the tracker's requests are those
  // of every cold start, as one let through is a fault however the others went.
  async coldStart() {
    const template = await this.listsTemplate();
    const pairs = [];
    for (let n = 0; n < COLD_PAIRS; n++) {
      const warm = await this.firstPage(template.session.dirs, 'warm');
      let cold;
      try {
        cold = await this.firstPage(warm.s.dirs, 'cold');
      } finally {
        warm.s.end();
      }
      cold.s.end();
      const at = x => (x === undefined ? 'not logged' : `${x.toFixed(2)} s`);
      console.log(`  cold-start: warm paint ${warm.paint.toFixed(2)} s (blocking ready ${at(warm.ready)}, ${warm.trackers} tracker requests), ` +
                  `cold paint ${cold.paint.toFixed(2)} s (blocking ready ${at(cold.ready)}, ${cold.trackers} tracker requests; ` +
                  `compiled again when it was stopped: engine ${cold.compiled.some(n => n.startsWith('engine-')) ? 'yes' : 'no'}, ` +
                  `WebKit rule lists ${cold.compiled.some(n => n.startsWith('ContentRuleList-')) ? 'yes' : 'no'})`);
      pairs.push({ warm, cold });
    }
    return { 'warm start to first paint s': median(pairs.map(p => p.warm.paint)),
             'cold start to first paint s': median(pairs.map(p => p.cold.paint)),
             'cold ÷ warm first paint': median(pairs.map(p => p.cold.paint / p.warm.paint)),
             'tracker requests on the first page (cold)': pairs.reduce((sum, p) => sum + p.cold.trackers, 0),
             ...(await this.firstCompile(template)) };
  }

  // A cold start left running until its lists are compiled: the CPU seconds of its process tree from
  // the first paint until the compiled files are all there, and how much of that ran on threads at
  // a background priority, each thread's time counted as last seen (a thread that ended meanwhile
  // counts up to its last look, COMPILE_SAMPLE_MS before).
  async firstCompile(template) {
    const s = this.session('first-compile');
    let root = null;
    try {
      for (const d of ['config', 'data', 'cache']) cpSync(template.session.dirs[d], s.dirs[d], { recursive: true });
      for (const path of compiledFiles(s.dirs.cache)) rmSync(path, { recursive: true, force: true });
      for (const d of ['config', 'data', 'cache']) flushToDisk(s.dirs[d]);
      let atPaint;
      const { paintedAt } = await this.startToPaint('velto', s, this.command('velto', s, this.coldUrl(`compile-${Date.now()}`), BLOCKING),
                                                    'first compile', {
        running: proc => { root = proc.child.pid; },
        painted: () => { atPaint = { cpu: cpuSeconds(root), threads: new Map(threads(root).map(t => [t.key, t])) }; },
      });
      const seen = new Map();
      const end = Date.now() + 120000;
      let cpu;
      for (;;) {
        for (const t of threads(root)) seen.set(t.key, t);
        if (compiledComplete(s.dirs.cache)) {
          cpu = cpuSeconds(root) - atPaint.cpu;
          break;
        }
        if (Date.now() > end) throw new Error('first compile: the lists were not compiled within 120 s of the first paint');
        await sleep(COMPILE_SAMPLE_MS);
      }
      const compiledAt = Date.now();
      const since = t => t.cpu - (atPaint.threads.get(t.key)?.cpu ?? 0);
      let background = 0;
      const normal = new Map();
      for (const t of seen.values()) {
        if (t.background) background += since(t);
        else normal.set(t.name, (normal.get(t.name) ?? 0) + since(t));
      }
      const busiest = [...normal].sort((a, b) => b[1] - a[1]).slice(0, 4).map(([n, c]) => `${n} ${c.toFixed(2)}`).join(', ');
      console.log(`  first compile: ${cpu.toFixed(2)} CPU s in ${((compiledAt - paintedAt) / 1000).toFixed(1)} s after the first paint, ` +
                  `${background.toFixed(2)} of them on threads at a background priority; at normal priority most: ${busiest}`);
      return { 'first compile: CPU s after the first paint': cpu, 'first compile: CPU s at a background priority': background,
               'first compile: CPU s at normal priority': Math.max(cpu - background, 0),
               'first compile: s after the first paint': (compiledAt - paintedAt) / 1000 };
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
