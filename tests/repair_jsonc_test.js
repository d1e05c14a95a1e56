// Holds the repair engine's structural fixes against jsonc-parser, the
// parser of JSON with comments that editors use, which reads on past the
// faults it reports: for each document of the table, the repair (which must
// load with kestrum's own reader) read as strict JSON must hold what
// jsonc-parser recovers from the original, and jsonc-parser must have
// reported exactly the faults the row names (so that its reading is the one
// it chose, not a guess). Every document runs with LF and CRLF line breaks.
//
// usage: node repair_jsonc_test.js NODE_MODULES REPAIR_FILTER
'use strict';
const path = require('path');
const { execFileSync } = require('child_process');

const jsonc = require(path.join(process.argv[2], 'jsonc-parser'));
const filter = process.argv[3];

// [name, document, the faults jsonc-parser reports in it]
const table = [
  ['missing comma between members', '{\n  "a": 1\n  "b": "x"\n}\n', ['CommaExpected']],
  ['missing commas between elements', '{"a": [1 2 "x" {} []]}', Array(4).fill('CommaExpected')],
  ['missing comma after a comment', '{\n  "a": 1 // one\n  "b": 2\n}', ['CommaExpected']],
  ['doubled comma', '{"a": 1,, "b": [1,, 2]}', ['PropertyNameExpected', 'ValueExpected', 'ValueExpected']],
  ['comma before the first member', '{, "a": [, 1]}', ['ValueExpected', 'ValueExpected']],
  ['containers left open', '{"a": {"b": [1, {"c": "d"', ['CloseBraceExpected', 'CloseBracketExpected',
    'CloseBraceExpected', 'CloseBraceExpected']],
  ['containers left open after a trailing comma', '{\n  "a": [1, 2,\n', ['ValueExpected',
    'CloseBracketExpected', 'CloseBraceExpected']],
  ['closers with nothing to close', '{"a": 1}\n}\n]\n', ['EndOfFileExpected']],
  ['comments and trailing commas', '// head\n{\n  "a": [1, 2,], /* mid */\n  "b": {"c": 1,},\n}\n', []],
  ['all of them at once', '{\n  "a": 1\n  "b": [1 2,, 3,],, // note\n  "c": {"d": [\n', ['CommaExpected',
    'CommaExpected', 'ValueExpected', 'PropertyNameExpected', 'ValueExpected', 'CloseBracketExpected',
    'CloseBraceExpected', 'CloseBraceExpected']],
];

let failures = 0;
for (const [name, document, faults] of table) {
  for (const [label, text] of [['LF', document], ['CRLF', document.replace(/\n/g, '\r\n')]]) {
    const errors = [];
    const expected = jsonc.parse(text, errors, { allowTrailingComma: true, disallowComments: false });
    const reported = errors.map((e) => jsonc.printParseErrorCode(e.error));
    let repaired;
    try {
      repaired = execFileSync(filter, [], { input: text }).toString('utf8');
    } catch (error) {
      console.log(`FAIL ${name} (${label}): the repair does not load: ${JSON.stringify(String(error.stdout))}`);
      failures++;
      continue;
    }
    let got;
    try {
      got = JSON.parse(repaired);
    } catch (error) {
      console.log(`FAIL ${name} (${label}): the repair is not JSON: ${JSON.stringify(repaired)}`);
      failures++;
      continue;
    }
    if (JSON.stringify(reported) !== JSON.stringify(faults)) {
      console.log(`FAIL ${name} (${label}): jsonc-parser reported ${reported}, the row names ${faults}`);
      failures++;
    }
    if (JSON.stringify(got) !== JSON.stringify(expected)) {
      console.log(`FAIL ${name} (${label}): the repair holds ${JSON.stringify(got)}, ` +
                  `jsonc-parser read ${JSON.stringify(expected)}`);
      failures++;
    }
  }
}
console.log(`${table.length} documents, ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
