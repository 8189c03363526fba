// What the peer checks of `olvet` share: a temporary folder with a home (git identity,
// default branch main), data, configuration and cache folders and the environment that
// points everything there, the model hub on a port nothing listens on; a runner of
// commands that must succeed; and `olvet serve` on a port of the system's choice.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

import { fail } from '../../toolhost/peers/fixture.mjs';

export async function peerHome(prefix) {
  const dir = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), prefix)));
  for (const d of ['home', 'repo', 'data', 'config', 'xdg-data', 'xdg-cache', 'xdg-state', 'hf']) {
    fs.mkdirSync(path.join(dir, d));
  }
  fs.writeFileSync(path.join(dir, 'home', '.gitconfig'),
    '[user]\n\tname = Peer Tester\n\temail = peer@example.invalid\n[init]\n\tdefaultBranch = main\n');
  // A port nothing listens on: the search's model hub stays closed.
  const closedPort = await new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
  const env = {
    ...process.env,
    HOME: path.join(dir, 'home'),
    GIT_CONFIG_NOSYSTEM: '1',
    OLVET_DATA_DIR: path.join(dir, 'data'),
    XDG_CONFIG_HOME: path.join(dir, 'config'),
    XDG_DATA_HOME: path.join(dir, 'xdg-data'),
    XDG_CACHE_HOME: path.join(dir, 'xdg-cache'),
    XDG_STATE_HOME: path.join(dir, 'xdg-state'),
    HF_HOME: path.join(dir, 'hf'),
    HF_ENDPOINT: `http://127.0.0.1:${closedPort}`,
    OLVET_STORE_PUSH_TIMEOUT_MS: '60000',
    LANG: 'C',
    LC_ALL: 'C',
    DISABLE_AUTOUPDATER: '1',
    CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
    DISABLE_TELEMETRY: '1',
  };
  const run = (command, args, cwd) => {
    const r = spawnSync(command, args, { cwd, env, encoding: 'utf8', timeout: 90000 });
    if (r.status !== 0) fail(`${command} ${args.join(' ')} exited ${r.status}: ${r.stdout}${r.stderr}`);
    return r.stdout;
  };
  return { dir, env, run };
}

// `olvet serve --port 0` in `dir`: its URL from the banner, the token from the token file.
export function startHub(olvet, dir, env, children) {
  const child = spawn(olvet, ['serve', '--port', '0'], { cwd: dir, env, stdio: ['ignore', 'pipe', 'inherit'] });
  children.push(child);
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error('olvet serve printed no banner')), 30000);
    lines.on('line', (line) => {
      const m = line.match(/^olvet serve \u2014 MCP over HTTP at (http:\/\/127\.0\.0\.1:\d+\/mcp)/);
      if (!m) return;
      clearTimeout(timer);
      const token = fs.readFileSync(path.join(env.XDG_CONFIG_HOME, 'olvet', 'serve-token'), 'utf8').trim();
      resolve({ url: m[1], token, child });
    });
  });
}

// `dir`/repo with one commit on main, pushed to the bare `dir`/origin.git, its store
// initialized with the plan P: the repository and its origin.
export function repoWithOrigin(olvet, dir, run) {
  const repo = path.join(dir, 'repo');
  const origin = path.join(dir, 'origin.git');
  const git = (cwd, ...args) => run('git', args, cwd);
  git(dir, 'init', '-q', '--bare', '-b', 'main', origin);
  git(repo, 'init', '-q', '-b', 'main');
  fs.writeFileSync(path.join(repo, 'README.md'), 'demo\n');
  git(repo, 'add', 'README.md');
  git(repo, 'commit', '-q', '-m', 'initial');
  git(repo, 'remote', 'add', 'origin', origin);
  git(repo, 'push', '-q', '-u', 'origin', 'main');
  run(olvet, ['init'], repo);
  run(olvet, ['plan', 'new-plan', 'P'], repo);
  return { repo, origin };
}

// The arguments of an `olvet_new` call filing `title` into plan P.
export const newArgs = (title) => ({
  title,
  plan: 'P',
  concrete_change: 'Add the thing.',
  main_surface: 'src/thing.cpp',
  proof_of_done: 'The thing test passes.',
  out_of_scope: 'Other things.',
  decisions: ['none'],
  depends_on: ['none'],
});

// The pid in the endpoint file of the resident owner that `olvet mcp` started; 0 without one.
export function residentOwnerPid(repo) {
  try {
    return JSON.parse(fs.readFileSync(path.join(repo, '.olvet', 'cache', 'mcp-owner.json'), 'utf8')).pid;
  } catch {
    return 0;
  }
}
