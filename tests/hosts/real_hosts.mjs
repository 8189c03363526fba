// The real agent hosts against what `olvet enable` writes: Claude Code and Codex from
// node_modules (package-lock.json) list and describe both hubs, the fixture program
// serving them with the tokens `enable` created. `enable` registers the default ports
// (7977, 7978); the hubs here listen on ports the system gives, and the registered URLs
// are moved to them, so a hub of the machine's own user on the defaults changes nothing.
// Everything runs in a temporary HOME, offline (no model call, no key).
// Usage: node real_hosts.mjs OLVET FIXTURE_PROGRAM
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { check, claudeProgram, fail, startHub, temporaryHome } from '../toolhost/peers/fixture.mjs';

const [olvet, program] = process.argv.slice(2).map((p) => path.resolve(p));
if (!olvet || !program) fail('usage: node real_hosts.mjs OLVET FIXTURE_PROGRAM');
const { dir, root } = temporaryHome();
delete process.env.CODEX_HOME;
const home = process.env.HOME;
const modules = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'node_modules');
const claudeCli = claudeProgram();
const codexCli = path.join(modules, '@openai', 'codex', 'bin', 'codex.js');
const env = {
  ...process.env,
  DISABLE_AUTOUPDATER: '1',
  CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
  DISABLE_TELEMETRY: '1',
};
const claudeJson = path.join(home, '.claude.json');
const codexToml = path.join(home, '.codex', 'config.toml');
const defaultUrls = ['http://127.0.0.1:7977/mcp', 'http://127.0.0.1:7978/mcp'];
let olvetUrl = '';
let morvexUrl = '';

function run(command, args, cwd) {
  return spawnSync(command, args, { cwd, env, encoding: 'utf8', timeout: 90000 });
}
function ok(what, result) {
  if (result.status !== 0) fail(`${what} exited ${result.status}: ${result.stdout}${result.stderr}`);
  return result.stdout;
}
const claude = (cwd, ...args) => ok(`claude ${args.join(' ')}`, run(claudeCli, args, cwd));
// Codex warns on standard error about a PATH alias under the temporary directory.
const codex = (cwd, ...args) => run(process.execPath, [codexCli, ...args], cwd);
const enable = (cwd, ...args) => run(olvet, ['enable', ...args], cwd);

// Claude Code's user file, changed whole by a temporary file and a rename, as the
// host itself rewrites it.
function editClaudeJson(change) {
  const doc = fs.existsSync(claudeJson) ? JSON.parse(fs.readFileSync(claudeJson, 'utf8')) : {};
  change(doc);
  fs.writeFileSync(`${claudeJson}.tmp`, JSON.stringify(doc, null, 2), { mode: 0o600 });
  fs.renameSync(`${claudeJson}.tmp`, claudeJson);
}
// Claude Code checks the servers of a trusted folder only.
const trustForClaude = (folder) =>
  editClaudeJson((doc) => {
    doc.projects ??= {};
    doc.projects[folder] = { ...(doc.projects[folder] ?? {}), hasTrustDialogAccepted: true };
  });

// The hosts' files with every registered default URL moved to the hub that serves it
// (Claude Code's by a temporary file and a rename), or back to the defaults, which
// `enable` expects to find.
function retarget(files, back = false) {
  const [from, to] = back ? [[olvetUrl, morvexUrl], defaultUrls] : [defaultUrls, [olvetUrl, morvexUrl]];
  for (const file of files) {
    if (!fs.existsSync(file)) continue;
    const text = fs.readFileSync(file, 'utf8');
    const moved = text.replaceAll(from[0], to[0]).replaceAll(from[1], to[1]);
    fs.writeFileSync(`${file}.tmp`, moved, { mode: fs.statSync(file).mode & 0o777 });
    fs.renameSync(`${file}.tmp`, file);
  }
}

// ----- user level -----
trustForClaude(root);
ok('olvet enable --user', enable(root, '--user'));
const registered = JSON.parse(fs.readFileSync(claudeJson, 'utf8'));
check(registered.mcpServers?.olvet?.url === defaultUrls[0] && registered.mcpServers?.morvex?.url === defaultUrls[1] &&
  fs.readFileSync(codexToml, 'utf8').includes(`url = "${defaultUrls[0]}"`), '`enable --user` registers the default ports');
const hubs = [
  await startHub(program, root, [], { hubName: 'olvet' }),
  await startHub(program, root, ['--codemap'], { hubName: 'morvex' }),
];
[olvetUrl, morvexUrl] = hubs.map((hub) => hub.url);
check(!defaultUrls.includes(olvetUrl) && !defaultUrls.includes(morvexUrl), 'the fixture hubs listen on ports of the system');
retarget([claudeJson, codexToml]);

const listed = claude(root, 'mcp', 'list');
console.log(listed);
check(listed.includes(`olvet: ${olvetUrl} (HTTP) - \u2714 Connected`), 'Claude Code: olvet connected at user scope');
check(listed.includes(`morvex: ${morvexUrl} (HTTP) - \u2714 Connected`), 'Claude Code: morvex connected at user scope');
const got = claude(root, 'mcp', 'get', 'olvet');
console.log(got);
for (const line of ['Scope: User config (available in all your projects)', 'Type: http', `URL: ${olvetUrl}`,
  'Authorization: [REDACTED]']) {
  check(got.includes(line), `Claude Code: \`mcp get olvet\` shows "${line}"`);
}
const kept = JSON.parse(fs.readFileSync(claudeJson, 'utf8'));
check(kept.mcpServers?.olvet?.url === olvetUrl && kept.mcpServers?.morvex?.url === morvexUrl,
  "after Claude Code's runs its user file still holds our entries");
check((fs.statSync(claudeJson).mode & 0o777) === 0o600, 'the user file stays owner-only');

const codexList = codex(root, 'mcp', 'list');
ok('codex mcp list', codexList);
console.log(codexList.stdout);
for (const [name, url] of [['olvet', olvetUrl], ['morvex', morvexUrl]]) {
  check(new RegExp(`^${name}\\s+${url.replace(/[.?]/g, '\\$&')}\\s.*Bearer token\\s*$`, 'm').test(codexList.stdout),
    `Codex: ${name} listed with its bearer token`);
}
const codexGet = ok('codex mcp get olvet', codex(root, 'mcp', 'get', 'olvet'));
console.log(codexGet);
for (const line of ['transport: streamable_http', `url: ${olvetUrl}`, 'http_headers: Authorization=*****']) {
  check(codexGet.includes(line), `Codex: \`mcp get olvet\` shows "${line}"`);
}

// ----- repository level -----
const repoDir = path.join(dir, 'repo');
fs.mkdirSync(repoDir);
ok('git init', run('git', ['init', '-q', '-b', 'main'], repoDir));
ok('git commit', run('git', ['-c', 'user.name=t', '-c', 'user.email=t@example.invalid', 'commit', '-q',
  '--allow-empty', '-m', 'first'], repoDir));
const repo = fs.realpathSync(repoDir);
retarget([claudeJson, codexToml], true);
const enabled = enable(repo);
ok('olvet enable', enabled);
console.log(enabled.stdout);
retarget([claudeJson, codexToml, path.join(repo, '.codex', 'config.toml')]);
const pinned = (url) => `${url}?root=${repo}`;
check(JSON.stringify(JSON.parse(fs.readFileSync(path.join(repo, '.mcp.json'), 'utf8'))) === '{"mcpServers":{}}',
  '.mcp.json holds no servers (an entry there would wait for approval)');

trustForClaude(repo);
const repoGet = claude(repo, 'mcp', 'get', 'olvet');
console.log(repoGet);
check(repoGet.includes('Scope: Local config (private to you in this project)'), 'Claude Code: the per-project entry');
check(repoGet.includes(`URL: ${pinned(olvetUrl)}`) && repoGet.includes('Authorization: [REDACTED]'),
  'Claude Code: pinned to the repository, with the token');
const repoList = claude(repo, 'mcp', 'list');
console.log(repoList);
check(repoList.includes(`olvet: ${pinned(olvetUrl)} (HTTP) - \u2714 Connected`) &&
  repoList.includes(`morvex: ${pinned(morvexUrl)} (HTTP) - \u2714 Connected`), 'Claude Code: both pinned hubs connect');

// Codex reads the repository's file for a trusted project only, and merges it per key.
fs.appendFileSync(codexToml, `\n[projects."${repo}"]\ntrust_level = "trusted"\n`);
const repoCodex = ok('codex mcp get olvet (repository)', codex(repo, 'mcp', 'get', 'olvet'));
console.log(repoCodex);
check(repoCodex.includes(`url: ${pinned(olvetUrl)}`) && repoCodex.includes('http_headers: Authorization=*****'),
  'Codex: the pinned repository URL with the user\'s header (approval_mode = "approve" accepted)');

// A stdio user entry beside the repository's URL: Codex refuses its configuration, and
// so `olvet enable` refuses to write the repository entry over it.
const saved = fs.readFileSync(codexToml, 'utf8');
const start = saved.indexOf('[mcp_servers.olvet]');
const end = saved.indexOf('[mcp_servers.morvex]');
if (start < 0 || end < start) fail(`unexpected Codex user file:\n${saved}`);
fs.writeFileSync(codexToml,
  `${saved.slice(0, start)}[mcp_servers.olvet]\ncommand = "/elsewhere/olvet-fork"\nargs = ["serve"]\n\n${saved.slice(end)}`);
const refusedByCodex = codex(repo, 'mcp', 'list');
check(refusedByCodex.status === 1 && refusedByCodex.stderr.includes('url is not supported for stdio') &&
  refusedByCodex.stderr.includes('in `mcp_servers.olvet`'), 'Codex refuses a stdio user entry with a repository URL');
const refusedByEnable = enable(repo);
check(refusedByEnable.status === 1 &&
  refusedByEnable.stderr.startsWith('Error: refusing to write repository mcp_servers.olvet: Codex merges MCP scopes'),
  '`olvet enable` refuses that case');
fs.writeFileSync(codexToml, saved);

// ----- a wrong token -----
editClaudeJson((doc) => {
  doc.mcpServers.olvet.headers.Authorization = 'Bearer wrong';
});
const refused = claude(root, 'mcp', 'list');
console.log(refused);
check(refused.includes(`olvet: ${olvetUrl} (HTTP) - \u2718 Failed to connect \u2014 Server rejected the configured ` +
  'Authorization header (HTTP 401)'), 'Claude Code: a wrong token is refused with 401');

for (const hub of hubs) hub.child.kill('SIGTERM');
console.log('real hosts: all checks passed');
process.exit(0);
