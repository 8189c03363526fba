// Shared by the peer checks: a temporary home for everything they start, the
// fixture program's hub on a port of the system's choice, and small assertions.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

export function fail(message) {
  console.error(`FAIL: ${message}`);
  process.exit(1);
}

// Claude Code's launcher as scripts/install-deps.sh leaves it: the native binary, which
// the README's `claude mcp add` lines run too.
export function claudeProgram() {
  const program = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'node_modules', '.bin',
    'claude');
  const version = spawnSync(program, ['--version'], { encoding: 'utf8', timeout: 60000 });
  if (version.status !== 0) {
    fail(`${program} --version exited ${version.status}: ${version.stdout}${version.stderr}` +
      '\n  run scripts/install-deps.sh, which links its native binary');
  }
  return program;
}

export function check(condition, message) {
  if (!condition) fail(message);
  console.log(`ok: ${message}`);
}

export function sameJson(a, b) {
  const sorted = (v) =>
    Array.isArray(v)
      ? v.map(sorted)
      : v && typeof v === 'object'
        ? Object.fromEntries(Object.keys(v).sort().map((k) => [k, sorted(v[k])]))
        : v;
  return JSON.stringify(sorted(a)) === JSON.stringify(sorted(b));
}

// A fresh HOME and XDG_CONFIG_HOME for this process and its children, removed at exit.
// The exit status ctest reads as "skipped" (SKIP_RETURN_CODE).
export const kSkipped = 77;

// A test of the default ports runs only where they are free: a hub the user runs (as the
// README installs it) holds them, and this test then says so and is skipped.
export async function skipUnlessFree(ports, what) {
  for (const port of ports) {
    const free = await new Promise((resolve) => {
      const server = net.createServer();
      server.once('error', () => resolve(false));
      server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
    });
    if (!free) {
      console.log(`skipped: 127.0.0.1:${port} is taken (a hub of this machine's user, say); ${what} needs it free`);
      process.exit(kSkipped);
    }
  }
}

export function temporaryHome() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'toolhost-peer-'));
  fs.mkdirSync(path.join(dir, 'home'));
  fs.mkdirSync(path.join(dir, 'config'));
  fs.mkdirSync(path.join(dir, 'root'));
  process.env.HOME = path.join(dir, 'home');
  process.env.XDG_CONFIG_HOME = path.join(dir, 'config');
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return { dir, root: path.join(dir, 'root') };
}

const children = [];
process.on('exit', () => {
  for (const child of children) child.kill('SIGKILL');
});

// The fixture's hub: resolves to { url, token, child } once its banner names the port.
// By default a hub of its own name on a port of the system's choice.
export function startHub(program, root, extra = [], { hubName = 'fixture-hub', port = 0 } = {}) {
  const child = spawn(program, ['serve', '--hub', hubName, '--port', String(port), '--root', root, ...extra], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  children.push(child);
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error('the hub printed no banner')), 10000);
    lines.on('line', (line) => {
      const m = line.match(/ MCP over HTTP at (http:\/\/127\.0\.0\.1:\d+\/mcp)$/);
      if (!m) return;
      clearTimeout(timer);
      const tokenFile = path.join(process.env.XDG_CONFIG_HOME, hubName, 'serve-token');
      resolve({ url: m[1], token: fs.readFileSync(tokenFile, 'utf8').trim(), child });
    });
    child.on('exit', (code) => reject(new Error(`the hub ended with ${code}`)));
  });
}

// The conformance suite (0.1.10) sends no headers of its own: a proxy on a port of the system's choice that forwards to the hub with the token.
export function proxyTo(hub) {
  const target = new URL(hub.url);
  const server = http.createServer((req, res) => {
    const headers = { ...req.headers, host: target.host, authorization: `Bearer ${hub.token}` };
    const upstream = http.request(
      { host: target.hostname, port: target.port, path: req.url, method: req.method, headers },
      (answer) => {
        res.writeHead(answer.statusCode, answer.headers);
        answer.pipe(res);
      },
    );
    upstream.on('error', (e) => {
      res.writeHead(502);
      res.end(String(e));
    });
    req.pipe(upstream);
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}/mcp` })),
  );
}

const conformanceCli = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'node_modules',
  '@modelcontextprotocol', 'conformance', 'dist', 'index.js');

// Runs one scenario of the conformance suite in a child process in `dir` (the proxy
// answers meanwhile); its exit code and output.
export function conformanceScenario(url, name, dir) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [conformanceCli, 'server', '--url', url, '--scenario', name], {
      cwd: dir,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    child.on('exit', (code) => resolve({ code, output }));
  });
}

// Claude Code run offline in `cwd` with `env` (HOME among it): a function of its
// arguments that gives its standard output and fails the check when it fails. It
// checks the servers of a trusted folder only, so `cwd` is marked trusted in
// ~/.claude.json, which Claude Code rewrites itself: ours goes in whole, by a
// temporary file and a rename.
export function claudeIn(cwd, env) {
  const cli = claudeProgram();
  const quiet = { ...env, DISABLE_AUTOUPDATER: '1', CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1', DISABLE_TELEMETRY: '1' };
  const config = path.join(quiet.HOME, '.claude.json');
  fs.writeFileSync(`${config}.tmp`, JSON.stringify({ projects: { [cwd]: { hasTrustDialogAccepted: true } } }));
  fs.renameSync(`${config}.tmp`, config);
  return (...args) => {
    const run = spawnSync(cli, args, { cwd, env: quiet, encoding: 'utf8', timeout: 60000 });
    if (run.status !== 0) fail(`claude ${args.join(' ')} exited ${run.status}: ${run.stdout}${run.stderr}`);
    return run.stdout;
  };
}
