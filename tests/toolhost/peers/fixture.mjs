// Shared by the peer checks: a temporary home for everything they start, the
// fixture program's hub on a port of the system's choice, and small assertions.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

export function fail(message) {
  console.error(`FAIL: ${message}`);
  process.exit(1);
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
