// Runs the Khronos glTF validator on each file named and prints its verdict per file.
// Usage: node validate_gltf.js VALIDATOR_MODULE_DIR FILE...
// Exit status 1 when any file has an error or a warning.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require(process.argv[2]);

async function main() {
    let failed = false;
    for (const file of process.argv.slice(3)) {
        const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
            uri: path.basename(file),
            // Every resource is in the file itself; anything else is a failure.
            externalResourceFunction: (uri) => Promise.reject(new Error('external resource ' + uri)),
        });
        const issues = report.issues;
        console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ` +
                    `${issues.numInfos} infos, ${issues.numHints} hints`);
        for (const m of issues.messages) {
            if (m.severity <= 1) console.log(`  ${m.severity === 0 ? 'error' : 'warning'} ${m.code} ${m.pointer || ''}: ${m.message}`);
        }
        if (issues.numErrors > 0 || issues.numWarnings > 0) failed = true;
    }
    process.exitCode = failed ? 1 : 0;
}

main().catch((e) => {
    console.error(e);
    process.exitCode = 1;
});
