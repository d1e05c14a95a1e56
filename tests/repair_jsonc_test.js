// Holds the repair engine's structural fixes against jsonc-parser, the
// parser of JSON with comments that editors use, which reads on past the
// faults it reports: for each document of the table, the repair (which must
// load with kestrum's own reader) read as strict JSON must hold what
// jsonc-parser recovers from the original, and jsonc-parser must have
// reported exactly the faults the row names (so that its reading is the one
// it chose, not a guess). Every document runs with LF and CRLF line breaks.
// Then documents made at random (with a fixed seed) from random values,
// written with commas left out or doubled, comments, trailing commas, and
// the closers at the end left out or doubled: the repair must hold the value
// written, as jsonc-parser reads it too.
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
// A small generator with a fixed seed, so that every run makes the same documents.
let seed = 14;
const random = () => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
};
const pick = (list) => list[Math.floor(random() * list.length)];

function randomValue(depth) {
  const kind = Math.floor(random() * (depth < 3 ? 7 : 5));
  if (kind === 0) return Math.floor(random() * 2000) - 1000;
  if (kind === 1) return pick(['a', 'b c', 'd"e', '', 'f\\g']);
  if (kind === 2) return pick([true, false]);
  if (kind === 3) return null;
  if (kind === 4) return pick([1.5, -0.25]);
  if (kind === 5) return Array.from({ length: Math.floor(random() * 4) }, () => randomValue(depth + 1));
  return randomObject(depth + 1);
}

function randomObject(depth, fewest = 0) {
  const value = {};
  for (let i = fewest + Math.floor(random() * 4); i > 0; i--) {
    value[pick(['a', 'b', 'logLevel', 'c d', 'e', 'f', 'g'])] = randomValue(depth);
  }
  return value;
}

const gap = () => pick(['', ' ', '\n  ', ' // note\n  ', ' /* note */ ']);
// What goes between two members or elements: mostly a comma, or none, or two.
const separator = () => pick([',', ',', ',', ', ', ',\n  ', ' ', '\n  ', ',,', ', ,']);

function written(value) {
  if (Array.isArray(value) || (value !== null && typeof value === 'object')) {
    const array = Array.isArray(value);
    const items = array ? value.map((v) => gap() + written(v) + gap())
                        : Object.entries(value).map(([k, v]) => gap() + JSON.stringify(k) + gap() + ':' + gap() +
                                                               written(v) + gap());
    let out = array ? '[' : '{';
    items.forEach((item, i) => { out += (i === 0 ? '' : separator()) + item; });
    if (items.length > 0 && random() < 0.3) out += ',' + gap();
    return out + (array ? ']' : '}');
  }
  return JSON.stringify(value);
}

let documents = 0;
for (let n = 0; n < 300; n++) {
  const value = randomObject(1, 2);
  let text = written(value);
  // Closers at the end left out, or one too many.
  const ending = random();
  if (ending < 0.3) text = text.replace(/[\]}\s]+$/, '');
  else if (ending < 0.4) text += '\n}';
  text += '\n';
  documents++;
  const errors = [];
  const referee = jsonc.parse(text, errors, { allowTrailingComma: true });
  let repaired;
  try {
    repaired = execFileSync(filter, [], { input: text }).toString('utf8');
  } catch (error) {
    console.log(`FAIL random document ${n} ${JSON.stringify(text)}: the repair does not load: ` +
                JSON.stringify(String(error.stdout)));
    failures++;
    continue;
  }
  const got = JSON.stringify(JSON.parse(repaired));
  if (got !== JSON.stringify(value) || got !== JSON.stringify(referee)) {
    console.log(`FAIL random document ${n} ${JSON.stringify(text)}: the repair holds ${got}, the value written ` +
                `was ${JSON.stringify(value)}, jsonc-parser read ${JSON.stringify(referee)}`);
    failures++;
  }
}

console.log(`${table.length} documents of the table and ${documents} made at random, ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
