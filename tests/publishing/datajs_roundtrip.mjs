// Evaluates a data.js as the viewer's page does and decodes each variable with the
// viewer's own decoder; prints the names whose value differs from its XML file.
// Usage: node datajs_roundtrip.mjs <data folder> <viewer data.js module> name=relative/path.xml ...
import fs from 'node:fs';
import vm from 'node:vm';
import path from 'node:path';

const [dataFolder, viewerData, ...pairs] = process.argv.slice(2);
const context = vm.createContext({});
vm.runInContext(fs.readFileSync(path.join(dataFolder, 'data.js'), 'utf8'), context);
const viewer = vm.createContext({ window: {}, self: {}, globalThis: {} });
vm.runInContext(fs.readFileSync(viewerData, 'utf8'), viewer);
const BW = viewer.window.BW || viewer.self.BW || viewer.globalThis.BW || viewer.BW;
const unescapeEntry = BW && BW.data && BW.data.unescapeEntry;
if (!unescapeEntry) {
  console.log('no decoder in', viewerData);
  process.exit(2);
}
let bad = 0;
for (const pair of pairs) {
  const [name, file] = pair.split('=');
  const expected = fs.readFileSync(path.join(dataFolder, file), 'utf8');
  if (unescapeEntry(context[name]) !== expected) {
    console.log('differs:', name);
    bad++;
  }
}
process.exit(bad ? 1 : 0);
