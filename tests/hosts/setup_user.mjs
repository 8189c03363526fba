// `olvet setup --user` end to end, in a temporary HOME, on the hubs' fixed ports: a hub
// that will not say its build holds 7977 (the fixture program), the stand-in code-map hub
// holds 7978, the logging `systemctl` stands in for the user manager, and a `morvex`
// script beside a hard link of `olvet` records how it was run. Setup restarts the product
// hub, whose restart starts the real `olvet serve`, and reports both hubs answering; then
// Claude Code and Codex read what it registered, and `serve --check` finds both answering.
// Usage: node setup_user.mjs OLVET FIXTURE_PROGRAM
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

import { check, fail, startHub, temporaryHome } from '../toolhost/peers/fixture.mjs';

const [olvetBuilt, program] = process.argv.slice(2).map((p) => path.resolve(p));
if (!olvetBuilt || !program) fail('usage: node setup_user.mjs OLVET FIXTURE_PROGRAM');
const { dir, root } = temporaryHome();
delete process.env.CODEX_HOME;
const here = path.dirname(fileURLToPath(import.meta.url));
const modules = path.join(here, '..', '..', 'node_modules');
const standIns = path.join(here, '..', 'toolhost', 'stand_ins');

const bin = path.join(dir, 'bin');
fs.mkdirSync(bin);
const olvet = path.join(bin, 'olvet');
fs.linkSync(olvetBuilt, olvet);
const morvexArgs = path.join(dir, 'morvex-args');
fs.writeFileSync(path.join(bin, 'morvex'), `#!/bin/sh\nprintf '%s\\n' "$@" > '${morvexArgs}'\nexit 0\n`, { mode: 0o755 });
// The restart of the product unit ends the fixture hub and starts the real one.
const restart = path.join(dir, 'restart.sh');
fs.writeFileSync(restart, `#!/bin/sh
[ "$1" = olvet-serve.service ] || exit 0
pid=$(cat '${dir}/fixture.pid')
kill "$pid"
while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
'${olvet}' serve >'${dir}/serve.log' 2>&1 &
echo $! > '${dir}/serve.pid'
`, { mode: 0o755 });

const env = {
  ...process.env,
  PATH: `${standIns}:${process.env.PATH}`,
  STANDIN_SYSTEMCTL_LOG: path.join(dir, 'systemctl.log'),
  STANDIN_SYSTEMCTL_RESTART: restart,
  DISABLE_AUTOUPDATER: '1',
  CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
  DISABLE_TELEMETRY: '1',
};
// The real hub the restart starts: its pid is read as soon as setup ends, since the
// temporary folder goes first on exit.
let servePid = 0;
process.on('exit', () => {
  try {
    if (servePid) process.kill(servePid, 'SIGKILL');
  } catch {}
});

const fixture = await startHub(program, root, [], { hubName: 'olvet', port: 7977 });
fs.writeFileSync(path.join(dir, 'fixture.pid'), String(fixture.child.pid));
const morvexHub = spawn(process.execPath, [path.join(here, 'stand_in_morvex_hub.mjs')], {
  env, stdio: ['ignore', 'pipe', 'inherit'],
});
process.on('exit', () => morvexHub.kill('SIGKILL'));
await new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error('the stand-in code-map hub printed no banner')), 10000);
  readline.createInterface({ input: morvexHub.stdout }).on('line', () => {
    clearTimeout(timer);
    resolve();
  });
});

// Claude Code checks the servers of a trusted folder only.
const claudeJson = path.join(process.env.HOME, '.claude.json');
fs.writeFileSync(`${claudeJson}.tmp`, JSON.stringify({ projects: { [root]: { hasTrustDialogAccepted: true } } }));
fs.renameSync(`${claudeJson}.tmp`, claudeJson);

// Run without blocking this process, which must reap the fixture hub the restart ends.
const setup = await new Promise((resolve) => {
  const child = spawn(olvet, ['setup', '--user'], { cwd: root, env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => (stdout += d));
  child.stderr.on('data', (d) => (stderr += d));
  const timer = setTimeout(() => child.kill('SIGKILL'), 120000);
  child.on('close', (status) => {
    clearTimeout(timer);
    resolve({ status, stdout, stderr });
  });
});
try {
  servePid = Number(fs.readFileSync(path.join(dir, 'serve.pid'), 'utf8'));
} catch {}
console.log(setup.stdout);
if (setup.stderr) console.error(setup.stderr);
for (const log of ['systemctl.log', 'serve.log']) {
  if (fs.existsSync(path.join(dir, log))) console.log(`${log}:\n${fs.readFileSync(path.join(dir, log), 'utf8')}`);
}
const build = spawnSync(olvet, ['mcp'], {
  cwd: root, env, encoding: 'utf8', timeout: 30000,
  input: '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}}\n',
}).stdout.match(/"version":"0\.8\.0\+([0-9a-f]{40})"/)?.[1];
check(build, 'this build names its commit');
const lines = setup.stdout.split('\n');
check(lines[0] === `olvet   supervised; answering (31 tools, build ${build.slice(0, 12)})`, 'the product hub answers with this build');
check(lines[1] === 'morvex  supervised; answering (1 tools, build stand-in)', 'the code-map hub answers');
check(lines[2] === '' && lines[3] === 'Restarted olvet-serve.service: it was serving a different build than the one installed.',
  'the hub that would not say its build was restarted');
check(lines[5] === 'Registered Olvet and MORVEX with:', 'both servers were registered');
check(setup.stdout.endsWith('\nSetup complete. Both servers answer, and they come back after a reboot.\n'), 'setup is complete');
check(setup.status === 0, 'setup exits 0');
check(fs.readFileSync(morvexArgs, 'utf8') === 'serve\n--install-service\n', 'morvex installed its own service');
const calls = fs.readFileSync(env.STANDIN_SYSTEMCTL_LOG, 'utf8').split('\n');
check(calls.includes('--user restart olvet-serve.service') && !calls.includes('--user restart morvex-serve.service'),
  'only the product unit was restarted');
check(fs.existsSync(path.join(process.env.XDG_CONFIG_HOME, 'systemd', 'user', 'olvet-serve.service')),
  "the product hub's unit was written");

const claudeCli = path.join(modules, '@anthropic-ai', 'claude-code', 'cli-wrapper.cjs');
const codexCli = path.join(modules, '@openai', 'codex', 'bin', 'codex.js');
const claudeList = spawnSync(process.execPath, [claudeCli, 'mcp', 'list'], { cwd: root, env, encoding: 'utf8', timeout: 90000 });
console.log(claudeList.stdout);
check(claudeList.stdout.includes('olvet: http://127.0.0.1:7977/mcp (HTTP) - \u2714 Connected'), 'Claude Code connects to olvet');
check(claudeList.stdout.includes('morvex: http://127.0.0.1:7978/mcp (HTTP) - \u2714 Connected'), 'Claude Code connects to morvex');
const codexList = spawnSync(process.execPath, [codexCli, 'mcp', 'list'], { cwd: root, env, encoding: 'utf8', timeout: 90000 });
console.log(codexList.stdout);
for (const [name, url] of [['olvet', 'http://127.0.0.1:7977/mcp'], ['morvex', 'http://127.0.0.1:7978/mcp']]) {
  check(new RegExp(`^${name}\\s+${url.replace(/[.?]/g, '\\$&')}\\s`, 'm').test(codexList.stdout), `Codex lists ${name} at ${url}`);
}
const probed = spawnSync(olvet, ['serve', '--check'], { cwd: root, env, encoding: 'utf8', timeout: 60000 });
console.log(probed.stdout);
check(probed.status === 0 && probed.stderr === '' &&
  probed.stdout.endsWith('answering (1 tools, build stand-in)\n\nBoth servers answer. Your agent can reach them without a terminal open.\n'),
  'serve --check: both hubs answer');
console.log('setup --user: all checks passed');
process.exit(0);
