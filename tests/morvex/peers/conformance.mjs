// The MCP conformance suite's server scenarios against `morvex serve`. Version 0.1.10
// sends no headers of its own, so the toolhost peers' proxy adds the bearer token.
// Usage: node conformance.mjs MORVEX_PROGRAM
import { conformanceScenario, proxyTo } from '../../toolhost/peers/fixture.mjs';
import { fail, startHub, temporaryHome } from './morvex_hub.mjs';

const program = process.argv[2];
if (!program) fail('usage: node conformance.mjs MORVEX_PROGRAM');
const { dir, root } = temporaryHome();

const hub = await startHub(program, root);
const proxy = await proxyTo(hub);
let failed = false;
for (const name of ['server-initialize', 'ping', 'tools-list']) {
  const { code, output } = await conformanceScenario(proxy.url, name, dir);
  console.log(`${code === 0 ? 'ok' : 'FAIL'}: ${name}`);
  if (code !== 0 || process.env.MORVEX_PEER_VERBOSE) {
    failed = failed || code !== 0;
    console.log(output);
  }
}
proxy.server.close();
hub.child.kill('SIGKILL');
if (failed) fail('conformance: a scenario failed');
console.log('morvex conformance peer: all scenarios passed');
process.exit(0);
