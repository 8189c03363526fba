// Shared by the code map's peer checks: a mapped repository and `morvex serve` on a
// port of the system's choice, in the temporary home of the toolhost peers' fixture.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';

export { check, fail, sameJson, temporaryHome } from '../../toolhost/peers/fixture.mjs';

const children = [];
process.on('exit', () => {
  for (const child of children) child.kill('SIGKILL');
});

// The environment of an agent host: the operator gate unset.
export function agentEnv(extra = {}) {
  const env = { ...process.env, ...extra };
  delete env.MORVEX_CLI;
  return env;
}

// A small Rust crate committed in a git repository at `root`.
export function writeCrate(root) {
  const write = (rel, text) => {
    fs.mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
    fs.writeFileSync(path.join(root, rel), text);
  };
  write('Cargo.toml', '[package]\nname = "shop"\nversion = "0.1.0"\ndescription = "A shop."\n');
  write('src/main.rs', 'mod store;\nuse crate::store::open_store;\n\nfn main() {\n    open_store();\n}\n');
  write('src/store.rs', '//! Record storage.\n\n/// Opens the record store on disk.\npub fn open_store() -> u32 {\n    7\n}\n');
  write('docs/storage.md', '# Storage\n\nThe record store keeps every record on disk.\n');
  const git = (...args) => spawnSync('git', ['-C', root, ...args], { stdio: 'ignore' });
  git('init', '-q', '-b', 'main');
  git('add', '-A');
  git('-c', 'user.name=t', '-c', 'user.email=t@x', 'commit', '-q', '-m', 'crate');
}

// `morvex serve --port PORT`, by default a port of the system's choice: resolves to
// { url, token, child } once its banner names the port.
export function startHub(program, root, env = agentEnv(), port = 0) {
  const child = spawn(program, ['serve', '--port', String(port), '--root', root], {
    stdio: ['ignore', 'pipe', 'inherit'], env,
  });
  children.push(child);
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error('the hub printed no banner')), 10000);
    lines.on('line', (line) => {
      const m = line.match(/^morvex serve — MCP over HTTP at (http:\/\/127\.0\.0\.1:\d+\/mcp)$/);
      if (!m) return;
      clearTimeout(timer);
      const tokenFile = path.join(env.XDG_CONFIG_HOME, 'morvex', 'serve-token');
      resolve({ url: m[1], token: fs.readFileSync(tokenFile, 'utf8').trim(), child });
    });
    child.on('exit', (code) => reject(new Error(`the hub ended with ${code}`)));
  });
}

// A folder whose `git` sleeps `seconds` before running the real one.
export function slowGit(dir, seconds) {
  const real = spawnSync('sh', ['-c', 'command -v git'], { encoding: 'utf8' }).stdout.trim();
  const bin = path.join(dir, 'slow-git-bin');
  fs.mkdirSync(bin, { recursive: true });
  fs.writeFileSync(path.join(bin, 'git'), `#!/bin/sh\nsleep ${seconds}\nexec '${real}' "$@"\n`, { mode: 0o755 });
  return bin;
}
