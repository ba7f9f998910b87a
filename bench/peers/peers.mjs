// Measures the project's benchmarks side by side with peer libraries doing the
// same work: installs the peers (npm, into the build directory), builds the
// benchmarks, runs each pair alternately for several rounds pinned to the same
// two cores, and prints per measure the medians and the ratio
// project ÷ peer (below 1: the project is faster) with the machine's load.
// The browser pairs measure whole browsers under Xvfb (browser.mjs), each with
// the renderer it picks for itself unless --renderer forces one for all; the
// floor is run with the choices Velto makes on the machine, printed beside.
// The browsers run on --cores, and the desktop around them (the X server, the
// session buses, the paint and key watchers and this process, the page
// server) on --desktop-cores, by default the two cores below them.
//
//   bench/peers/run [--rounds N] [--cores A,B] [--desktop-cores C,D] [--only PAIR[,PAIR]] [--renderer NAME]
//                   [--no-build] [--json FILE]
//
// The peers and the shared test data are read from ../shared beside the
// checkout (VELTO_SHARED overrides). Every pair is one entry of PAIRS below.

import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { AS_A_PERSON, Machine, STARTS_PER_FIRST_PAINT, buildTools, epiphanyInstalled, median } from './browser.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const SHARED = resolve(process.env.VELTO_SHARED ?? join(ROOT, '..', 'shared'));
const TESTDATA = join(SHARED, 'testdata');
const BUILD = join(ROOT, 'build', 'default');
const PEERS = join(ROOT, 'build', 'peers');
const URL_LIST = join(PEERS, 'urls.txt');
// The libraries the completion benchmark fills, kept for the later rounds of
// this run only: every run fills its own afresh.
const LIBRARIES = join(PEERS, `libraries-${process.pid}`);
const RUN_ENV = { ZUBAPP_BENCH_LIBRARIES: LIBRARIES };

// ---------------------------------------------------------------------------
// The pairs. Each names the peer's command (run in the peers folder; {testdata},
// {urls} and {build} are filled in) and how to read its output, the project's
// benchmark program (its path in the build directory, which names its target),
// filter and extra arguments and how to read its JSON report; both readers
// answer { measure: value } in `unit`. A side with `measure` instead is run on
// the Machine of browser.mjs; `third` is a second peer, measured when present.
// `goals` gives, per measure, the largest ratio to the peer (`ratio`) or to the
// third (`third`), or the largest project value wanted (`project`: the median of
// the rounds, or with `every` the worst round). A measure without a peer
// (`peer: null`) has goals of the project's value only. `rounds` caps the
// rounds of a costly pair at fewer than the run's; `repeats` runs a cheap
// pair's sides that many times in turn within a round, the round's value the
// median of each side's runs and its ratio the median of adjacent runs' ratios.
// `paints` names the first paint of a pair of whole browsers (Machine.starting):
// its starts are made first, a start of each side in turn, and handed to both
// sides' measures.

// A benchmark of the JSON report by name, without the suffixes of its
// settings ("/iterations:5"), the plain run rather than an aggregate.
const plainName = n => n.replace(/\/(iterations|repeats|min_time|threads):[^/]+|\/(real|manual)_time/g, '');
const bm = (report, name) => {
  const found = report.benchmarks.find(b => plainName(b.name) === name && (b.run_type ?? 'iteration') === 'iteration');
  if (!found) throw new Error(`benchmark ${name} missing from the report`);
  return found;
};
// Its time per iteration in milliseconds.
const ms = b => b.real_time * { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[b.time_unit];

const SHAPES = ['deep', 'broad', 'diamond', 'triangle', 'mux', 'repeated', 'cellx'];

const PAIRS = [
  {
    pair: 'reactivity',
    peer: {
      name: 'alien-signals',
      command: ['node', 'reactivity.mjs'],
      read: out => Object.fromEntries(SHAPES.map(s => [s, JSON.parse(out).results['alien-signals'][s]])),
    },
    project: {
      bench: 'zub-reactive/bench-zub-reactive',
      filter: '^peer/',
      read: report => Object.fromEntries(SHAPES.map(s => [s, bm(report, `peer/${s}`).best_ns_per_write])),
    },
    unit: 'ns per write, best of 5',
    // Each side's run is a second or two, shorter than the machine's fast and slow spells: a
    // round is five runs of each side in turn, so each ratio is of two runs in the same spell.
    repeats: 5,
    goals: { deep: { ratio: 1 }, broad: { ratio: 0.8 }, diamond: { ratio: 1 }, triangle: { ratio: 1 },
             mux: { ratio: 0.8 }, repeated: { ratio: 1 }, cellx: { ratio: 1 } },
  },
  {
    pair: 'url',
    peer: {
      name: 'node URL',
      command: ['node', 'url.mjs', '{urls}'],
      read: out => ({ 'parse + serialise': JSON.parse(out).ns_per_url_median }),
    },
    project: {
      bench: 'zub-url/bench-url',
      filter: '^BM_RealAddresses$',
      read: report => ({ 'parse + serialise': bm(report, 'BM_RealAddresses').median_ns_per_url }),
    },
    unit: 'ns per address, median of passes',
    goals: { 'parse + serialise': { ratio: 1, project: 200, every: true } },
  },
  {
    pair: 'filters',
    peer: {
      name: '@ghostery/adblocker',
      command: ['node', 'adblock.mjs', '{testdata}'],
      read: out => {
        const r = JSON.parse(out);
        return { 'check median us': r.match_median_us, 'check p99 us': r.match_p99_us, 'build ms': r.parse_ms,
                 'serialised MB': r.serialized_bytes / 1e6, 'blocked requests': r.blocked_first_round };
      },
    },
    project: {
      bench: 'velto-filters/bench-velto-filters',
      // The peer's shape first in the process (both lists as one engine, its first build, checked
      // without a warm-up), then the checks of one engine per list as the blocker keeps them.
      filter: '^(BM_OneEngine|BM_CheckRequest)(/|$)',
      read: report => {
        const one = bm(report, 'BM_OneEngine');
        const two = bm(report, 'BM_CheckRequest');
        return { 'check median us': one.median_us, 'check p99 us': one.p99_us, 'build ms': one.build_ms,
                 'build cpu ms': one.build_cpu_ms, 'serialised MB': one.serialised_bytes / 1e6,
                 'blocked requests': one.blocked_requests,
                 'check p99 us, engine per list': two.p99_ns / 1e3 };
      },
    },
    unit: 'as named',
    goals: { 'check p99 us': { project: 10, every: true }, 'check p99 us, engine per list': { project: 10, every: true },
             'build ms': { project: 500 }, 'serialised MB': { ratio: 1 } },
  },
  {
    pair: 'persistence',
    // The single-save benchmarks are registered first, so each process's first save is theirs.
    peer: {
      name: 'raw SQLite',
      command: ['{build}/zub-persistence/bench-persistence-save',
                '--benchmark_filter=^(plain_sqlite_insert_first|plain_sqlite_floor|plain_sqlite_insert)(/|$)',
                '--benchmark_format=json'],
      read: out => {
        const r = JSON.parse(out);
        return { 'first save in a process ms': ms(bm(r, 'plain_sqlite_insert_first')),
                 'save 100,000 new rows ms': ms(bm(r, 'plain_sqlite_insert')),
                 'save 100,000 rows ms': ms(bm(r, 'plain_sqlite_floor')) };
      },
    },
    project: {
      bench: 'zub-persistence/bench-persistence-save',
      filter: '^(container_save_first|container_save_and_read|container_save)(/|$)',
      read: report => ({ 'first save in a process ms': ms(bm(report, 'container_save_first')),
                         'save 100,000 new rows ms': ms(bm(report, 'container_save')),
                         'save 100,000 rows ms': ms(bm(report, 'container_save_and_read')) }),
    },
    unit: 'ms per save; "save 100,000 rows" reads them back too, the others do not',
    // At least 2/3 of raw SQLite's throughput.
    goals: { 'first save in a process ms': { ratio: 1.5 }, 'save 100,000 new rows ms': { ratio: 1.5 },
             'save 100,000 rows ms': { ratio: 1.5 } },
  },
  {
    // The address field's whole work for a keystroke: the library read on its
    // worker, then the inline completion and the rows, in a library.db of
    // 100,000 visits (and 1,000,000 for the last measure).
    pair: 'completion',
    peer: null,
    // Each round fills or copies a library of a million visits: three rounds of the run.
    rounds: 3,
    project: {
      bench: 'src/bench-zubapp-completion',
      filter: '^(BM_KeystrokeToRows|BM_NeedleKeystroke)/',
      args: ['--benchmark_min_time=0.1'],
      read: report => {
        const worst = names => Math.max(...names.map(n => ms(bm(report, n))));
        const keys = Array.from({ length: 12 }, (_, i) => `BM_KeystrokeToRows/${i + 1}`);
        const needles = (visits, at) => at.map(i => `BM_NeedleKeystroke/${visits}/${i}`);
        return { 'worst key typing news.example ms': worst(keys),
                 'worst common needle ms': worst(needles(100000, [0, 1, 2])),
                 'worst rare needle ms': worst(needles(100000, [3, 4, 5])),
                 'worst needle at 1,000,000 visits ms': worst(needles(1000000, [0, 1, 2, 3, 4, 5])) };
      },
    },
    unit: 'ms per keystroke, the worst of its keys or needles, at 100,000 visits unless named',
    // A slower day is no excuse: each goal holds in the worst round.
    goals: { 'worst key typing news.example ms': { project: 5, every: true },
             'worst common needle ms': { project: 5, every: true }, 'worst rare needle ms': { project: 5, every: true },
             'worst needle at 1,000,000 visits ms': { project: 16, every: true } },
  },
  {
    // The completion model alone over far more candidates than the library
    // read ever hands it (at most 400): a bound on its scan, one frame.
    pair: 'completion-model',
    peer: null,
    project: {
      bench: 'velto-model/bench-velto-model-complete',
      filter: '^BM_Keystroke(Host|Path)/100000$',
      read: report => ({ 'host keystroke ms': ms(bm(report, 'BM_KeystrokeHost/100000')),
                         'path keystroke ms': ms(bm(report, 'BM_KeystrokePath/100000')) }),
    },
    unit: 'ms per keystroke over 100,000 candidates in memory',
    // Each goal holds in the worst round, as the library's do.
    goals: { 'host keystroke ms': { project: 5, every: true }, 'path keystroke ms': { project: 5, every: true } },
  },
  {
    pair: 'browser',
    peer: { name: 'WebKitGTK floor', measure: (m, paints) => m.measure('floor', paints) },
    third: { name: 'GNOME Web', present: epiphanyInstalled, measure: m => m.measure('epiphany') },
    project: { bench: 'platform-shell/velto', measure: (m, paints) => m.measure('velto', paints) },
    paints: 'page',
    unit: 's, CPU s and MiB as named; start and CPU to first paint the median of three starts a round, ' +
          'alternating with the other side; PSS of every process of the browser (or of its UI process alone) 5 s ' +
          'after the load; 10 tabs; the floor with the choices Velto makes on this machine',
    goals: { 'start to first paint s': { ratio: 1.05 }, 'CPU s to that paint': { ratio: 1.1 },
             'PSS 1 tab MiB': { ratio: 1.15, third: 1 }, 'PSS 1 tab, UI process alone MiB': { ratio: 1.3 },
             'PSS 10 tabs MiB': { ratio: 1.05 }, 'each further tab MiB': { project: 40 },
             'Enter to paint in a new tab ms': { third: 1 } },
  },
  {
    // A session of 50 tabs restored at start, only the selected one loading, and the switch
    // between two of its tabs once both are loaded.
    pair: 'restored',
    peer: { name: 'WebKitGTK floor', measure: (m, paints) => m.restored('floor', paints) },
    project: { bench: 'platform-shell/velto', measure: (m, paints) => m.restored('velto', paints) },
    paints: 'restored',
    unit: 's, CPU s and MiB as named, a restored session of 50 lazy tabs, its first paint the median of three starts a ' +
          'round, alternating with the other side; ms from Ctrl+Page_Up/Down until the other ' +
          "loaded tab's page shows; the floor with FLOOR_URLS, FLOOR_LAZY and Velto's choices",
    goals: { 'restored session: start to first paint s': { ratio: 1.05 }, 'restored session: PSS MiB': { ratio: 1.15 },
             'switch to a loaded tab ms': { ratio: 1.1 } },
  },
  {
    // A long page of text, images and boxes: start to its first paint, then the wheel turned down
    // at a steady rate and the frames the window showed while it scrolled.
    pair: 'scroll',
    peer: { name: 'WebKitGTK floor', measure: (m, paints) => m.scroll('floor', paints) },
    project: { bench: 'platform-shell/velto', measure: (m, paints) => m.scroll('velto', paints) },
    paints: 'long',
    unit: "s and ms as named; the first paint the median of three starts a round, alternating with the other " +
          "side; three passes (down, up, down) of 60 wheel presses, one each 20 ms, the median pass; a frame is a " +
          "change of the screen over the page's column; the same viewport on both sides; the floor with Velto's choices",
    goals: { 'long page: start to first paint s': { ratio: 1.05 }, 'scrolling: ms per frame': { ratio: 1.05 } },
  },
  {
    pair: 'typing',
    peer: null,
    project: { bench: 'platform-shell/velto', measure: m => m.typing() },
    unit: 'ms after the key press, median of the keys of "news.example" typed into a library of 100,000 visits ' +
          'folded and indexed by an earlier start',
    goals: { 'key echo ms': { project: 16 }, 'suggestions after a later key ms': { project: 50 } },
  },
  {
    // The library off the first paint's path: starts with 0, 100,000 and 1,000,000 visits as the
    // browser leaves them, and 1,000,000 as a shell wrote them; then typing into that last one
    // while the browser folds and indexes it.
    pair: 'library',
    peer: null,
    // Each round is eleven passes, each starting the four libraries once; the libraries are filled in the first.
    rounds: 3,
    project: { bench: 'platform-shell/velto', measure: async m => ({ ...(await m.libraryStarts()), ...(await m.typingWhileKeptUp()) }) },
    unit: 's from process start until the page is on screen, the median of eleven starts a round; the ratios the ' +
          "median of each start ÷ the empty library's start of the same pass; the slowest of all the starts; " +
          'ms after the key press until the suggestions show, the median of the keys of "news.example" typed while ' +
          'the browser folds and indexes a library of 1,000,000 visits an outside import wrote',
    goals: { '1,000,000 visits ÷ none': { project: 1.05, every: true }, '100,000 visits ÷ none': { project: 1.05, every: true },
             'slowest first paint s': { project: 1.5, every: true },
             'suggestions while the upkeep runs ms': { project: 50, every: true } },
  },
  {
    // A first start after an update: the downloaded lists are in the profile, their compiled files
    // are not. The same profile with them compiled is the warm start it must match.
    pair: 'cold-start',
    peer: null,
    project: { bench: 'platform-shell/velto', measure: m => m.coldStart() },
    unit: 's from process start until the page is on screen, blocking on with EasyList and EasyPrivacy, the median ' +
          "of three warm and three cold starts a round; requests for the page's tracker that reached the loopback server " +
          'in the three cold starts; a further cold start left running until its lists are compiled: the CPU s of its ' +
          'processes from the first paint to then, and of those the CPU s of threads at a background priority (nice 10 ' +
          'or more, or the batch or idle class) and at normal priority',
    goals: { 'cold ÷ warm first paint': { project: 1.1 }, 'tracker requests on the first page (cold)': { project: 0, every: true } },
  },
];

// ---------------------------------------------------------------------------

function parseArgs(argv) {
  const n = cpus().length;
  // No renderer forced: each browser draws with the one it picks for itself, as a user meets it.
  const options = { rounds: 9, cores: n >= 2 ? `${n - 2},${n - 1}` : '0', desktopCores: null, only: null, build: true, json: null,
                    renderer: null };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) fail(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === '--rounds') options.rounds = Number(value());
    else if (arg === '--cores') options.cores = value();
    else if (arg === '--desktop-cores') options.desktopCores = value();
    else if (arg === '--only') options.only = value().split(',');
    else if (arg === '--renderer') options.renderer = value();
    else if (arg === '--no-build') options.build = false;
    else if (arg === '--json') options.json = value();
    else if (arg === '--help' || arg === '-h') {
      const text = readFileSync(fileURLToPath(import.meta.url), 'utf8');
      console.log(text.slice(0, text.indexOf('\n\n')));
      process.exit(0);
    } else fail(`unknown argument ${arg}`);
  }
  if (!Number.isInteger(options.rounds) || options.rounds < 1) fail('--rounds wants a whole number above 0');
  if (!/^\d+(,\d+)*$/.test(options.cores)) fail('--cores wants core numbers such as 6,7');
  const cores = options.cores.split(',').map(Number);
  if (cores.some(c => c >= n)) fail(`--cores names a core this machine lacks (it has ${n})`);
  // The desktop's cores: the two below the browsers' lowest, or as many as there are.
  if (options.desktopCores === null) {
    const free = Array.from({ length: n }, (_, c) => c).filter(c => !cores.includes(c) && c < Math.min(...cores));
    const others = free.length ? free : Array.from({ length: n }, (_, c) => c).filter(c => !cores.includes(c));
    options.desktopCores = (others.length ? others.slice(-2) : cores).join(',');
  }
  if (!/^\d+(,\d+)*$/.test(options.desktopCores)) fail('--desktop-cores wants core numbers such as 4,5');
  if (options.desktopCores.split(',').map(Number).some(c => c >= n)) fail(`--desktop-cores names a core this machine lacks (it has ${n})`);
  if (options.renderer !== null && !/^[a-z]+$/.test(options.renderer)) fail('--renderer wants a GTK renderer name such as gl or cairo');
  if (options.only) {
    const unknown = options.only.filter(p => !PAIRS.some(e => e.pair === p));
    if (unknown.length) fail(`no pair named ${unknown.join(', ')} (pairs: ${PAIRS.map(e => e.pair).join(', ')})`);
  }
  return options;
}

function fail(message) {
  console.error(`bench-peers: ${message}`);
  process.exit(2);
}

// Where the browsers and the desktop around them run.
function layout(options) {
  const shared = options.desktopCores.split(',').some(c => options.cores.split(',').includes(c));
  return `layout: the browsers on cores ${options.cores}; the X server (Xvfb), the session buses, the paint and key ` +
         `watchers and the page server on cores ${options.desktopCores}` +
         (shared ? ' (sharing cores with the browsers: this machine has too few to part them)' : ', cores of their own as on a desktop');
}

const load = () => loadavg().map(x => x.toFixed(2)).join(' ');

function run(command, args, { cwd = ROOT, capture = true } = {}) {
  const r = spawnSync(command, args, { cwd, encoding: 'utf8', maxBuffer: 1 << 28, env: { ...process.env, ...RUN_ENV },
                                       stdio: capture ? ['ignore', 'pipe', 'pipe'] : 'inherit' });
  if (r.error) throw new Error(`${command}: ${r.error.message}`);
  if (r.status !== 0)
    throw new Error(`${[command, ...args].join(' ')} failed (${r.status ?? r.signal})\n${(r.stderr ?? '').slice(-2000)}`);
  return r.stdout;
}

// The peers' scripts and packages, in the build directory.
function installPeers() {
  const source = join(SHARED, 'peers');
  if (!existsSync(join(source, 'package.json'))) fail(`the peers are missing: no ${source}/package.json`);
  mkdirSync(PEERS, { recursive: true });
  for (const f of readdirSync(source))
    if (f.endsWith('.mjs') || f === 'package.json') copyFileSync(join(source, f), join(PEERS, f));
  const wanted = JSON.parse(readFileSync(join(source, 'package.json'), 'utf8')).dependencies ?? {};
  const installed = name => {
    const p = join(PEERS, 'node_modules', name, 'package.json');
    return existsSync(p) && JSON.parse(readFileSync(p, 'utf8')).version === wanted[name];
  };
  if (!Object.keys(wanted).every(installed)) {
    console.log(`installing the peers into ${PEERS}`);
    run('npm', ['install', '--no-audit', '--no-fund', '--loglevel=error'], { cwd: PEERS, capture: false });
  }
  // The request set's addresses, one a line, as the peers' README makes the list.
  const requests = join(TESTDATA, 'adblock', 'matching-test-requests.json');
  if (!existsSync(requests)) fail(`the shared test data is missing: no ${requests}`);
  writeFileSync(URL_LIST, JSON.parse(readFileSync(requests, 'utf8')).map(r => r.url).join('\n') + '\n');
}

function buildBenchmarks(pairs) {
  const jobs = process.env.JOBS ?? '3';
  if (!existsSync(join(BUILD, 'build.ninja'))) run('cmake', ['--preset', 'default'], { capture: false });
  const programs = pairs.flatMap(p => [p.project.bench, ...(p.peer?.command ? benchesIn(p.peer.command) : [])]);
  const targets = [...new Set(programs.map(b => b.split('/').at(-1)))];
  run('cmake', ['--build', '--preset', 'default', '-j', jobs, '--target', ...targets], { capture: false });
}

// The project's benchmark binaries a peer command runs (a peer can be a plain
// library driven by one of the project's benchmark programs).
function benchesIn(command) {
  return command.flatMap(a => a.match(/^\{build\}\/(.+)$/)?.slice(1) ?? []);
}

const fill = a => a.replace('{testdata}', TESTDATA).replace('{urls}', URL_LIST).replace('{build}', BUILD);

// One side of a pair in one round: { measure: value }.
// What the start before left to write back reaches the disk now, not in the middle of the next.
async function settle() {
  run('sync', []);
  await new Promise(resolve => setTimeout(resolve, 1000));
}

async function runSide(entry, side, options, machine, paints) {
  const spec = entry[side];
  if (!spec) return {};
  if (spec.measure) {
    await settle();
    return spec.measure(machine, paints);
  }
  if (side !== 'project') {
    const [command, ...args] = spec.command.map(fill);
    return spec.read(run('taskset', ['-c', options.cores, command, ...args], { cwd: PEERS }));
  }
  const binary = join(BUILD, spec.bench);
  const args = [`--benchmark_filter=${spec.filter}`, '--benchmark_format=json', ...(spec.args ?? [])];
  const report = JSON.parse(run('taskset', ['-c', options.cores, binary, ...args]));
  for (const b of report.benchmarks)
    if (b.error_occurred) throw new Error(`${b.name}: ${b.error_message}`);
  return spec.read(report);
}

// The whole of a failure, its later lines indented: what was on disk and the browser's last words
// say why a start was lost.
const told = e => e.message.split('\n').join('\n    ');

// A whole browser that once fails to show its page (a start lost under load)
// is measured once more, and said so, rather than ending a run of many rounds;
// a second failure of the browser under test ends the run, of a peer only
// leaves that round without the peer's figures.
async function runSideOnceMore(entry, side, options, machine, paints) {
  // A peer whose first paints failed twice has no figures this round.
  if (paints === null) return {};
  try {
    return await runSide(entry, side, options, machine, paints);
  } catch (e) {
    if (!entry[side]?.measure) throw e;
    console.log(`  ${entry.pair}: ${side} failed, measured once more: ${told(e)}`);
    try {
      // Measured once more whole: a start that failed for the window it was given (the long page's
      // viewport) makes its first paints again with the next.
      return await runSide(entry, side, options, machine);
    } catch (again) {
      if (side === 'project') throw again;
      console.log(`  ${entry.pair}: ${side} failed again, this round has no ${side} figures: ${told(again)}`);
      return {};
    }
  }
}

// The first paints of a pair of whole browsers, a start of each side of `order` in turn, so that
// a machine that slows for a minute slows both sides' starts alike. A start that fails is made
// once more; a second failure of the project's ends the run, of the peer's leaves the round
// without the peer (null).
async function pairedPaints(entry, order, machine) {
  const paints = Object.fromEntries(order.map(side => [side, []]));
  for (let n = 0; n < STARTS_PER_FIRST_PAINT; n++) {
    for (const side of order) {
      if (paints[side] === null) continue;
      const browser = side === 'project' ? 'velto' : 'floor';
      const once = async () => {
        await settle();
        paints[side].push(await machine.paintOnce(browser, entry.paints));
      };
      try {
        await once();
      } catch (e) {
        console.log(`  ${entry.pair}: a start of the ${side} failed, made once more: ${told(e)}`);
        try {
          await once();
        } catch (again) {
          if (side === 'project') throw again;
          console.log(`  ${entry.pair}: a start of the ${side} failed again, this round has no ${side} figures: ${told(again)}`);
          paints[side] = null;
        }
      }
    }
  }
  return paints;
}

const fmt = x => (x === undefined || Number.isNaN(x) ? '-' : Math.abs(x) >= 100 ? x.toFixed(0)
                  : Math.abs(x) >= 10 ? x.toFixed(1) : x.toFixed(2));

// Whether the row meets its goal, and the goal in words.
function judge(row, goal, thirdName) {
  const parts = [];
  let met = true;
  if (goal.ratio !== undefined) {
    parts.push(`ratio <= ${goal.ratio}`);
    met &&= row.ratio !== undefined && row.ratio <= goal.ratio;
  }
  if (goal.third !== undefined) {
    parts.push(goal.third === 1 ? `<= ${thirdName}` : `<= ${goal.third} x ${thirdName}`);
    met &&= row.third_value !== undefined && row.project / row.third_value <= goal.third;
  }
  if (goal.project !== undefined) {
    parts.push(goal.every ? `project <= ${goal.project} in every round` : `project <= ${goal.project}`);
    met &&= (goal.every ? row.worst : row.project) <= goal.project;
  }
  const why = goal.third !== undefined && row.third_value === undefined ? ` (${thirdName} not installed)` : '';
  return { goal: parts.join(', '), met, why };
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const pairs = PAIRS.filter(p => !options.only || options.only.includes(p.pair));
  installPeers();
  if (options.build) buildBenchmarks(pairs);
  const thirds = new Set(pairs.filter(p => p.third?.present()).map(p => p.pair));
  let machine = null;
  if (pairs.some(p => p.project.measure)) {
    buildTools(join(SHARED, 'peers'), PEERS);
    // This process serves the pages: it is part of the desktop, off the browsers' cores. Every
    // thread it has now, and so every one it starts later, and the children it starts without
    // a taskset of their own.
    run('taskset', ['-a', '-p', '-c', options.desktopCores, String(process.pid)]);
    machine = new Machine({ peers: PEERS, build: BUILD, cores: options.cores, desktopCores: options.desktopCores,
                            renderer: options.renderer, testdata: TESTDATA });
    await machine.open();
  }
  try {
    await measureAll(options, pairs, thirds, machine);
  } finally {
    await machine?.close();
    rmSync(LIBRARIES, { recursive: true, force: true });
  }
}

async function measureAll(options, pairs, thirds, machine) {
  const startLoad = load();
  console.log(`${options.rounds} rounds on cores ${options.cores}; load average at the start: ${startLoad}`);
  if (machine) console.log(layout(options));
  if (machine)
    console.log(`browsers under Xvfb, ${options.renderer ? `GSK_RENDERER=${options.renderer} for every one`
                                                         : 'each with the renderer it picks itself'}; ` +
                `GNOME Web ${thirds.size ? 'measured' : pairs.some(p => p.third) ? 'not installed, not measured' : 'in none of these pairs'}; ` +
                `no real-time threads, as for a person (${AS_A_PERSON.filter(a => a !== '--').join(' ')})`);
  // samples[pair][measure] = { project: [...], peer: [...], third: [...], ratio: [...] }
  const samples = new Map(pairs.map(p => [p.pair, {}]));
  const roundLoads = [];
  for (let round = 0; round < options.rounds; round++) {
    for (const entry of pairs) {
      if (entry.rounds !== undefined && round >= entry.rounds) continue;
      // Alternate which side goes first, so that a drift in the load falls on both. The third
      // comes after both: a browser of ten tabs just stopped weighs on the start that follows
      // it, and the pair's two sides must each follow the same things as often.
      const runs = [];
      for (let repeat = 0; repeat < (entry.repeats ?? 1); repeat++) {
        const order = [...((round + repeat) % 2 === 0 ? ['peer', 'project'] : ['project', 'peer']),
                       ...(thirds.has(entry.pair) ? ['third'] : [])];
        const paints = entry.paints ? await pairedPaints(entry, order.filter(side => side !== 'third'), machine) : {};
        const got = {};
        for (const side of order) got[side] = await runSideOnceMore(entry, side, options, machine, paints[side]);
        runs.push(got);
      }
      const store = samples.get(entry.pair);
      for (const measure of Object.keys(runs[0].project)) {
        const s = (store[measure] ??= { project: [], peer: [], third: [], ratio: [] });
        const of = side => runs.map(got => got[side]?.[measure]).filter(v => v !== undefined);
        s.project.push(median(of('project')));
        const paired = runs.filter(got => got.peer[measure] !== undefined);
        if (paired.length) {
          s.peer.push(median(of('peer')));
          s.ratio.push(median(paired.map(got => got.project[measure] / got.peer[measure])));
        }
        if (of('third').length) s.third.push(median(of('third')));
      }
    }
    roundLoads.push(load());
    console.log(`round ${round + 1} done, load average ${roundLoads.at(-1)}`);
  }
  const endLoad = load();

  const rows = [];
  for (const entry of pairs) {
    for (const [measure, s] of Object.entries(samples.get(entry.pair))) {
      const paired = s.ratio.length > 0;
      const row = { pair: entry.pair, peer: entry.peer?.name ?? 'no peer', measure, unit: entry.unit,
                    project: median(s.project), worst: Math.max(...s.project), best: Math.min(...s.project),
                    peer_value: paired ? median(s.peer) : undefined,
                    third: entry.third?.name, third_value: s.third.length ? median(s.third) : undefined,
                    ratio: paired ? median(s.ratio) : undefined,
                    ratio_min: paired ? Math.min(...s.ratio) : undefined,
                    ratio_max: paired ? Math.max(...s.ratio) : undefined };
      const goal = entry.goals?.[measure];
      if (goal) {
        const j = judge(row, goal, entry.third?.name);
        row.goal = j.goal;
        row.met = j.met;
        row.why = j.why;
      }
      rows.push(row);
    }
  }

  const header = ['pair', 'measure', 'project', 'rounds', 'peer', 'ratio', 'ratio range', 'third', 'goal'];
  const table = rows.map(r => [`${r.pair} (${r.peer})`, r.measure, fmt(r.project), `${fmt(r.best)}-${fmt(r.worst)}`,
                               fmt(r.peer_value), fmt(r.ratio),
                               r.ratio === undefined ? '-' : `${fmt(r.ratio_min)}-${fmt(r.ratio_max)}`,
                               r.third_value === undefined ? '-' : `${r.third} ${fmt(r.third_value)}`,
                               r.goal ? `${r.goal}: ${r.met ? 'met' : 'not met'}${r.why}` : '']);
  const widths = header.map((h, i) => Math.max(h.length, ...table.map(t => t[i].length)));
  const line = cells => cells.map((c, i) => ([2, 4, 5].includes(i) ? c.padStart(widths[i]) : c.padEnd(widths[i]))).join('  ');
  console.log('');
  for (const entry of pairs) {
    if (entry.rounds !== undefined && entry.rounds < options.rounds) console.log(`${entry.pair}: ${entry.rounds} rounds of the ${options.rounds}`);
    if (entry.repeats !== undefined) console.log(`${entry.pair}: each round ${entry.repeats} runs of each side in turn, its ratio the median of adjacent runs'`);
  }
  console.log(`medians of ${options.rounds} alternating rounds (rounds: the best and the worst); ratio = project / peer (median of the rounds' ratios)`);
  console.log(line(header));
  for (const t of table) console.log(line(t));
  for (const entry of pairs) console.log(`  ${entry.pair}: ${entry.unit}`);
  const goals = rows.filter(r => r.goal);
  console.log(`goals met: ${goals.filter(r => r.met).length} of ${goals.length}`);
  if (machine) {
    console.log(`  ${layout(options)}`);
    for (const [browser, used] of Object.entries(machine.renderers)) console.log(`  ${browser.startsWith('floor') || browser.includes(', ') ? 'settings' : 'renderer'} of ${browser}: ${used}`);
  }
  console.log(`load average (1, 5, 15 min): ${startLoad} at the start, ${endLoad} at the end`);
  if (options.json)
    writeFileSync(options.json, JSON.stringify({ cores: options.cores, desktop_cores: options.desktopCores, rounds: options.rounds, renderer: options.renderer,
                                                 renderers: machine?.renderers ?? {},
                                                 load_start: startLoad, load_end: endLoad, round_loads: roundLoads, rows },
                                               null, 1));
}

main().catch(e => fail(e.message));
