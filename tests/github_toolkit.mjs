// Writes, with GitHub's own toolkit (@actions/core), the annotations that are
// read as JSON from standard input: [{level, message, properties}], one
// workflow command each. ci_formats_test.py compares them with kestrum-config's.
import * as core from '@actions/core';

let input = '';
for await (const chunk of process.stdin) input += chunk;
for (const { level, message, properties } of JSON.parse(input)) {
    if (level === 'warning') {
        core.warning(message, properties);
    } else {
        core.error(message, properties);
    }
}
