// Runs the Khronos glTF validator on each file given and prints every error and warning.
// Exit status: 0 when no file has any, 1 when one has, 2 for bad usage.
// An image a .gltf or .glb names by URI is the user's; where none exists beside the file, a
// 1x1 PNG stands in for it (--stand-in-images), so that the check is of the converter's output.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

const StandInPng = Buffer.from(
    '89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c49444154789c6338b1' +
        '6501000464021d8dcc33010000000049454e44ae426082',
    'hex');

async function main() {
  const args = process.argv.slice(2);
  const standIn = args.includes('--stand-in-images');
  const files = args.filter((a) => a !== '--stand-in-images');
  if (files.length === 0) {
    console.error('usage: validate.js [--stand-in-images] FILE.glb|FILE.gltf...');
    return 2;
  }
  let failed = 0;
  for (const file of files) {
    const external = (uri) => new Promise((resolve, reject) => {
      const target = path.join(path.dirname(file), decodeURIComponent(uri));
      if (fs.existsSync(target)) return resolve(new Uint8Array(fs.readFileSync(target)));
      if (standIn && uri.toLowerCase().endsWith('.png')) return resolve(new Uint8Array(StandInPng));
      reject(new Error('missing ' + target));
    });
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)),
                                                 {uri: file, externalResourceFunction: external, maxIssues: 0});
    const issues = report.issues;
    const shown = issues.messages.filter((m) => m.severity <= 1);
    console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ${issues.numInfos} infos, ` +
                `${issues.numHints} hints`);
    for (const m of shown.slice(0, 20))
      console.log(`  ${m.severity === 0 ? 'error' : 'warning'} ${m.code} at ${m.pointer}: ${m.message}`);
    if (issues.numErrors > 0 || issues.numWarnings > 0) failed++;
  }
  return failed ? 1 : 0;
}

main().then((code) => process.exit(code), (error) => {
  console.error(error);
  process.exit(1);
});
