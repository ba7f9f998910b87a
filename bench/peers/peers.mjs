// Measures the project's benchmarks side by side with peer libraries doing the
// same work: installs the peers (npm, into the build directory), builds the
// benchmarks, runs each pair alternately for several rounds pinned to the same
// two cores, and prints per measure the medians and the ratio
// project ÷ peer (below 1: the project is faster) with the machine's load.
//
//   bench/peers/run [--rounds N] [--cores A,B] [--only PAIR[,PAIR]] [--no-build] [--json FILE]
//
// The peers and the shared test data are read from ../shared beside the
// checkout (VELTO_SHARED overrides). Every pair is one entry of PAIRS below.

import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const SHARED = resolve(process.env.VELTO_SHARED ?? join(ROOT, '..', 'shared'));
const TESTDATA = join(SHARED, 'testdata');
const BUILD = join(ROOT, 'build', 'default');
const PEERS = join(ROOT, 'build', 'peers');
const URL_LIST = join(PEERS, 'urls.txt');

// ---------------------------------------------------------------------------
// The pairs. Each names the peer's command (run in the peers folder; {testdata},
// {urls} and {build} are filled in) and how to read its output, the project's
// benchmark program (its path in the build directory, which names its target),
// filter and extra arguments and how to read its JSON report; both readers
// answer { measure: value } in `unit`. `goals` gives, per measure, the largest
// ratio or the largest project value wanted. A measure without a peer
// (`peer: null`) has goals of the project's value only.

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
    unit: 'ns per address, median of rounds',
    goals: { 'parse + serialise': { ratio: 1, project: 200 } },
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
    goals: { 'check p99 us': { project: 10 }, 'check p99 us, engine per list': { project: 10 },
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
    pair: 'completion',
    peer: null,
    project: {
      bench: 'velto-model/bench-velto-model-complete',
      filter: '^BM_Keystroke(Host|Path)/100000$',
      read: report => ({ 'host keystroke ms': ms(bm(report, 'BM_KeystrokeHost/100000')),
                         'path keystroke ms': ms(bm(report, 'BM_KeystrokePath/100000')) }),
    },
    unit: 'ms per keystroke at 100,000 candidates',
    goals: { 'host keystroke ms': { project: 5 }, 'path keystroke ms': { project: 5 } },
  },
];

// ---------------------------------------------------------------------------

function parseArgs(argv) {
  const n = cpus().length;
  const options = { rounds: 5, cores: n >= 2 ? `${n - 2},${n - 1}` : '0', only: null, build: true, json: null };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) fail(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === '--rounds') options.rounds = Number(value());
    else if (arg === '--cores') options.cores = value();
    else if (arg === '--only') options.only = value().split(',');
    else if (arg === '--no-build') options.build = false;
    else if (arg === '--json') options.json = value();
    else if (arg === '--help' || arg === '-h') {
      console.log(readFileSync(fileURLToPath(import.meta.url), 'utf8').split('\n').slice(0, 10).join('\n'));
      process.exit(0);
    } else fail(`unknown argument ${arg}`);
  }
  if (!Number.isInteger(options.rounds) || options.rounds < 1) fail('--rounds wants a whole number above 0');
  if (!/^\d+(,\d+)*$/.test(options.cores)) fail('--cores wants core numbers such as 6,7');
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

const load = () => loadavg().map(x => x.toFixed(2)).join(' ');

function run(command, args, { cwd = ROOT, capture = true } = {}) {
  const r = spawnSync(command, args, { cwd, encoding: 'utf8', maxBuffer: 1 << 28,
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
  const programs = pairs.flatMap(p => [p.project.bench, ...(p.peer ? benchesIn(p.peer.command) : [])]);
  const targets = [...new Set(programs.map(b => b.split('/').at(-1)))];
  run('cmake', ['--build', '--preset', 'default', '-j', jobs, '--target', ...targets], { capture: false });
}

// The project's benchmark binaries a peer command runs (a peer can be a plain
// library driven by one of the project's benchmark programs).
function benchesIn(command) {
  return command.flatMap(a => a.match(/^\{build\}\/(.+)$/)?.slice(1) ?? []);
}

const fill = a => a.replace('{testdata}', TESTDATA).replace('{urls}', URL_LIST).replace('{build}', BUILD);

function runPeer(entry, cores) {
  if (!entry.peer) return {};
  const [command, ...args] = entry.peer.command.map(fill);
  return entry.peer.read(run('taskset', ['-c', cores, command, ...args], { cwd: PEERS }));
}

function runProject(entry, cores) {
  const binary = join(BUILD, entry.project.bench);
  const args = [`--benchmark_filter=${entry.project.filter}`, '--benchmark_format=json',
                ...(entry.project.args ?? [])];
  const report = JSON.parse(run('taskset', ['-c', cores, binary, ...args]));
  for (const b of report.benchmarks)
    if (b.error_occurred) throw new Error(`${b.name}: ${b.error_message}`);
  return entry.project.read(report);
}

const median = xs => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = x => (x === undefined || Number.isNaN(x) ? '-' : Math.abs(x) >= 100 ? x.toFixed(0)
                  : Math.abs(x) >= 10 ? x.toFixed(1) : x.toFixed(2));

function main() {
  const options = parseArgs(process.argv.slice(2));
  const pairs = PAIRS.filter(p => !options.only || options.only.includes(p.pair));
  installPeers();
  if (options.build) buildBenchmarks(pairs);

  const startLoad = load();
  console.log(`${options.rounds} rounds on cores ${options.cores}; load average at the start: ${startLoad}`);
  // samples[pair][measure] = { project: [...], peer: [...], ratio: [...] }
  const samples = new Map(pairs.map(p => [p.pair, {}]));
  const roundLoads = [];
  for (let round = 0; round < options.rounds; round++) {
    for (const entry of pairs) {
      // Alternate which side goes first, so that a drift in the load falls on both.
      const order = round % 2 === 0 ? ['peer', 'project'] : ['project', 'peer'];
      const got = {};
      for (const side of order)
        got[side] = side === 'peer' ? runPeer(entry, options.cores) : runProject(entry, options.cores);
      const store = samples.get(entry.pair);
      for (const measure of Object.keys(got.project)) {
        const s = (store[measure] ??= { project: [], peer: [], ratio: [] });
        s.project.push(got.project[measure]);
        if (got.peer[measure] !== undefined) {
          s.peer.push(got.peer[measure]);
          s.ratio.push(got.project[measure] / got.peer[measure]);
        }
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
                    project: median(s.project), peer_value: paired ? median(s.peer) : undefined,
                    ratio: paired ? median(s.ratio) : undefined,
                    ratio_min: paired ? Math.min(...s.ratio) : undefined,
                    ratio_max: paired ? Math.max(...s.ratio) : undefined };
      const goal = entry.goals?.[measure];
      if (goal) {
        const held = (goal.ratio === undefined || (paired && row.ratio <= goal.ratio))
          && (goal.project === undefined || row.project <= goal.project);
        row.goal = [goal.ratio !== undefined ? `ratio <= ${goal.ratio}` : '',
                    goal.project !== undefined ? `project <= ${goal.project}` : ''].filter(Boolean).join(', ');
        row.held = held;
      }
      rows.push(row);
    }
  }

  const header = ['pair', 'measure', 'project', 'peer', 'ratio', 'ratio range', 'goal'];
  const table = rows.map(r => [`${r.pair} (${r.peer})`, r.measure, fmt(r.project), fmt(r.peer_value), fmt(r.ratio),
                               r.ratio === undefined ? '-' : `${fmt(r.ratio_min)}-${fmt(r.ratio_max)}`,
                               r.goal ? `${r.goal}: ${r.held ? 'held' : 'MISSED'}` : '']);
  const widths = header.map((h, i) => Math.max(h.length, ...table.map(t => t[i].length)));
  const line = cells => cells.map((c, i) => (i >= 2 && i <= 4 ? c.padStart(widths[i]) : c.padEnd(widths[i]))).join('  ');
  console.log('');
  console.log(`medians of ${options.rounds} alternating rounds; ratio = project time / peer time (median of the rounds' ratios)`);
  console.log(line(header));
  for (const t of table) console.log(line(t));
  for (const entry of pairs) console.log(`  ${entry.pair}: ${entry.unit}`);
  console.log(`load average (1, 5, 15 min): ${startLoad} at the start, ${endLoad} at the end`);
  if (options.json)
    writeFileSync(options.json, JSON.stringify({ cores: options.cores, rounds: options.rounds, load_start: startLoad,
                                                 load_end: endLoad, round_loads: roundLoads, rows }, null, 1));
}

try {
  main();
} catch (e) {
  fail(e.message);
}
