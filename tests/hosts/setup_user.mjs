// `olvet setup --user` end to end, in a temporary HOME, on the hubs' fixed ports: a hub
// that will not say its build holds 7977 (the fixture program), the real `morvex serve`
// holds 7978, and the logging `systemctl` stands in for the user manager, which this
// machine lacks. Hard links of `olvet` and `morvex` sit side by side, so setup runs the
// real `morvex serve --install-service`. Setup restarts the product hub, whose restart
// starts the real `olvet serve`, and reports both hubs answering; then Claude Code and
// Codex read what it registered, and `serve --check` finds both answering.
// Usage: node setup_user.mjs OLVET FIXTURE_PROGRAM MORVEX
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startHub as startMorvexHub } from '../morvex/peers/morvex_hub.mjs';
import { check, claudeProgram, fail, skipUnlessFree, startHub, temporaryHome } from '../toolhost/peers/fixture.mjs';

const [olvetBuilt, program, morvexBuilt] = process.argv.slice(2).map((p) => path.resolve(p));
if (!olvetBuilt || !program || !morvexBuilt) fail('usage: node setup_user.mjs OLVET FIXTURE_PROGRAM MORVEX');
// Setup installs, probes and registers the hubs on their default ports: this is their test.
await skipUnlessFree([7977, 7978], "`olvet setup --user` on the default ports");
const { dir, root } = temporaryHome();
delete process.env.CODEX_HOME;
const here = path.dirname(fileURLToPath(import.meta.url));
const modules = path.join(here, '..', '..', 'node_modules');
const standIns = path.join(here, '..', 'toolhost', 'stand_ins');

const bin = path.join(dir, 'bin');
fs.mkdirSync(bin);
// A link where the scratch folder shares the build's file system, a copy where it does not.
const place = (built, at) => {
  try {
    fs.linkSync(built, at);
  } catch (e) {
    if (e.code !== 'EXDEV') throw e;
    fs.copyFileSync(built, at);
    fs.chmodSync(at, 0o755);
  }
};
const olvet = path.join(bin, 'olvet');
place(olvetBuilt, olvet);
const morvex = path.join(bin, 'morvex');
place(morvexBuilt, morvex);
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
// What the unit setup installs would run; the stand-in user manager starts nothing.
await startMorvexHub(morvex, root, env, 7978);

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
// The commit each program says it was built from, over standard input/output.
const builtFrom = (program, version) => spawnSync(program, ['mcp'], {
  cwd: root, env, encoding: 'utf8', timeout: 30000,
  input: '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}}\n',
}).stdout.match(new RegExp(`"version":"${version.replace(/\./g, '\\.')}\\+([0-9a-f]{40})"`))?.[1];
const build = builtFrom(olvet, '0.8.0');
const morvexBuild = builtFrom(morvex, '0.6.0');
check(build && morvexBuild, 'both builds name their commit');
const morvexAnswering = `answering (33 tools, build ${morvexBuild.slice(0, 12)})`;
const lines = setup.stdout.split('\n');
check(lines[0] === `olvet   supervised; answering (31 tools, build ${build.slice(0, 12)})`, 'the product hub answers with this build');
check(lines[1] === `morvex  supervised; ${morvexAnswering}`, 'the code-map hub answers with its build');
check(lines[2] === '' && lines[3] === 'Restarted olvet-serve.service: it was serving a different build than the one installed.',
  'the hub that would not say its build was restarted');
check(lines[5] === 'Registered Olvet and MORVEX with:', 'both servers were registered');
check(setup.stdout.endsWith('\nSetup complete. Both servers answer, and they come back after a reboot.\n'), 'setup is complete');
check(setup.status === 0, 'setup exits 0');
const calls = fs.readFileSync(env.STANDIN_SYSTEMCTL_LOG, 'utf8').split('\n');
check(calls.includes('--user enable --now morvex-serve.service'), 'morvex installed its own service');
check(calls.includes('--user restart olvet-serve.service') && !calls.includes('--user restart morvex-serve.service'),
  'only the product unit was restarted');
const morvexUnit = fs.readFileSync(path.join(process.env.XDG_CONFIG_HOME, 'systemd', 'user', 'morvex-serve.service'), 'utf8');
check(morvexUnit.includes(`\nExecStart=${morvex} serve --port 7978\n`) && morvexUnit.includes('\nEnvironment=MORVEX_CLI=1\n'),
  "the code-map hub's unit runs the morvex beside olvet on 7978");
check(fs.existsSync(path.join(process.env.XDG_CONFIG_HOME, 'systemd', 'user', 'olvet-serve.service')),
  "the product hub's unit was written");

const claudeCli = claudeProgram();
const codexCli = path.join(modules, '@openai', 'codex', 'bin', 'codex.js');
const claudeList = spawnSync(claudeCli, ['mcp', 'list'], { cwd: root, env, encoding: 'utf8', timeout: 90000 });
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
  probed.stdout.endsWith(`${morvexAnswering}\n\nBoth servers answer. Your agent can reach them without a terminal open.\n`),
  'serve --check: both hubs answer');
console.log('setup --user: all checks passed');
process.exit(0);
