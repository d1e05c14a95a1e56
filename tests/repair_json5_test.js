// Holds the repair engine against json5, the reference reader of JSON5: every
// JSON5 document whose value JSON can hold must come out of the safe fixes
// as strict JSON that loads with kestrum's reader and holds exactly the value
// json5 reads from the original. First a table of each form of the grammar
// (numbers, strings and their escapes, line continuations, whitespace,
// unquoted keys, comments), each with LF, CRLF and CR line breaks; then
// documents made at random with a fixed seed that mix them. Values that JSON
// cannot hold (Infinity, NaN) must be refused, not mended.
//
// usage: node repair_json5_test.js NODE_MODULES REPAIR_FILTER [COUNT [SEED]]
'use strict';
const path = require('path');
const { execFileSync } = require('child_process');

const JSON5 = require(path.join(process.argv[2], 'json5'));
// json5 warns of a raw U+2028 in a string, which JSON and JSON5 both allow.
const warn = console.warn;
console.warn = (message, ...rest) => { if (!String(message).includes('\u2028')) warn(message, ...rest); };
const filter = process.argv[3];
const count = Number(process.argv[4] || 300);
let seed = Number(process.argv[5] || 23);

// [name, JSON5 document]
const table = [
  ['hexadecimal numbers', '{a: 0x1F, b: 0XFF, c: -0x10, d: 0x1e5, e: 0xE}'],
  ['a leading plus', '{a: +1, b: +0.5, c: +0x1F, d: +1e3}'],
  ['a leading or trailing decimal point', '{a: .5, b: 5., c: -.25, d: 5.e3, e: +.5, f: 1.e-2}'],
  ['exponents', '{a: 1e5, b: 1E+5, c: 2.5e-3}'],
  ['single quotes and their escapes', "{'a': 'it\\'s', b: 'say \"hi\"', c: '\\\"'}"],
  ['JavaScript escapes', '{a: "\\x41\\x7e", b: "\\v", c: "\\0", d: "\\0 x", e: "\\u00e9\\t\\b\\f\\n\\r\\/\\\\"}'],
  ['a line continuation after LF', '{a: "one \\\ntwo"}'],
  ['a line continuation after CRLF', '{a: \'one \\\r\ntwo\'}'],
  ['a line continuation after CR', '{a: "one \\\rtwo"}'],
  ['a line continuation after U+2028 and U+2029', '{a: "one \\\u2028two", b: "x\\\u2029y"}'],
  ['raw U+2028 inside a string', '{a: "x\u2028y"}'],
  ['whitespace JSON does not count', '{\u000ba:\u000c1,\u00a0b\u2028:\u20292,\ufeffc: 3\u3000, d\u2003: 4}'],
  ['unquoted keys in Unicode letters', '{clé: 1, ключ: 2, 名前: 3, webſerverX: 4, $_a1: 5, a\u0301b: 6, x\u200cy: 7}'],
  ['unquoted keys with \\u escapes', '{\\u0061b: 1, c\\u00e9: 2}'],
  ['comments of every kind', '// head\n{/* a\n */ a: 1, // b\n b: [1, 2,], /* c */ }\n'],
  ['comments that touch', '{\n/* a\n*/ // c\n"a": 1}'],
  ['trailing commas', '{a: [1, 2,], b: {c: 1,},}'],
  ['nested values', '{a: {b: [{c: null}, true, false, "x"]}, "d": []}'],
];

// Tells whether two values read from JSON are the same, -0 apart from 0.
function same(a, b) {
  if (typeof a === 'number' || typeof b === 'number') return Object.is(a, b);
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return a === b;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k, i) => k === kb[i] && same(a[k], b[k]));
}

let failures = 0;
// Holds the repair of `text` against json5's reading of it.
function holds(name, text) {
  let expected;
  try {
    expected = JSON5.parse(text);
  } catch (error) {
    console.log(`FAIL ${name}: json5 does not read ${JSON.stringify(text)}: ${error.message}`);
    failures++;
    return;
  }
  let repaired;
  try {
    repaired = execFileSync(filter, [], { input: text }).toString('utf8');
  } catch (error) {
    console.log(`FAIL ${name} ${JSON.stringify(text)}: the repair does not load: ${JSON.stringify(String(error.stdout))}`);
    failures++;
    return;
  }
  let got;
  try {
    got = JSON.parse(repaired);
  } catch (error) {
    console.log(`FAIL ${name} ${JSON.stringify(text)}: the repair is not JSON: ${JSON.stringify(repaired)}`);
    failures++;
    return;
  }
  if (!same(got, expected)) {
    console.log(`FAIL ${name} ${JSON.stringify(text)}: the repair holds ${JSON.stringify(got)}, ` +
                `json5 read ${JSON.stringify(expected)}`);
    failures++;
  }
}

for (const [name, document] of table) {
  holds(`${name} (LF)`, document);
  holds(`${name} (CRLF)`, document.replace(/\r?\n/g, '\r\n'));
  holds(`${name} (CR)`, document.replace(/\r?\n/g, '\r'));
}

// What JSON cannot hold is refused, with nothing made of it.
for (const value of ['Infinity', '-Infinity', '+Infinity', 'NaN']) {
  const text = `{a: ${value}}`;
  JSON5.parse(text);
  let status = 0;
  let out = '';
  try {
    out = execFileSync(filter, [], { input: text }).toString('utf8');
  } catch (error) {
    status = error.status;
  }
  if (status !== 1) {
    console.log(`FAIL ${text}: mended to ${JSON.stringify(out)} though JSON has no ${value}`);
    failures++;
  }
}

// A small generator with a fixed seed, so that every run makes the same documents.
const random = () => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
};
const pick = (list) => list[Math.floor(random() * list.length)];

// JSON5 number texts; json5 gives each its value.
const numbers = ['0', '-0', '7', '+7', '.5', '-.5', '5.', '5.e2', '0x1F', '0xe', '-0xAB', '+0x0', '1e3', '2E-2',
                 '+1.5e+2', '123456789', '0.001', '0x7FFFFFFF'];
// Bodies of strings: plain text, and escapes with what JSON5 makes of them.
const pieces = ['a', 'b c', 'é', '€', '😀', '\\\'', '\\"', '\\\\', '\\x41', '\\v', '\\0', '\\u00e9', '\\n', '\\t',
                '\\b', '\\f', '\\r', '\\/', '\\\n', '\\\r\n', '\\\u2028', '#', '//', '/*', ',', ':', '{', ']'];
const keys = ['a', 'b', 'clé', 'ключ', '名前', '$x', '_y', 'ab1', 'x\u200cy', 'e\u0301t'];
const space = () => pick(['', ' ', '\t', '\n', '\n  ', '\u000b', '\u000c', '\u00a0', '\u2028', '\u2029', '\u3000',
                          '\u2003', '\ufeff', ' // note\n', ' /* note */ ', '/* a\n b */']);

function stringOf(quote) {
  let body = '';
  for (let n = Math.floor(random() * 4); n > 0; n--) {
    const piece = pick(pieces);
    // A quote of the kind that encloses the text is escaped; the other is not.
    body += piece === '\\\'' && quote === '"' ? "'" : piece;
  }
  return quote + body + quote;
}

function keyOf() {
  const key = pick(keys);
  const form = random();
  if (form < 0.5) return key;
  if (form < 0.75) return JSON.stringify(key);
  return "'" + key + "'";
}

function valueOf(depth) {
  const kind = Math.floor(random() * (depth < 3 ? 7 : 5));
  if (kind === 0) return pick(numbers);
  if (kind === 1) return stringOf(pick(['"', "'"]));
  if (kind === 2) return pick(['true', 'false', 'null']);
  if (kind === 3) return stringOf('"');
  if (kind === 4) return pick(numbers);
  if (kind === 5) {
    const items = Array.from({ length: Math.floor(random() * 4) }, () => space() + valueOf(depth + 1) + space());
    return '[' + items.join(',') + (items.length > 0 && random() < 0.3 ? ',' : '') + ']';
  }
  return objectOf(depth + 1);
}

function objectOf(depth) {
  const used = new Set();
  const members = [];
  for (let n = Math.floor(random() * 4); n > 0; n--) {
    const key = keyOf();
    const name = JSON5.parse(`{${key}: 0}`);
    const plain = Object.keys(name)[0];
    if (used.has(plain)) continue;
    used.add(plain);
    members.push(space() + key + space() + ':' + space() + valueOf(depth) + space());
  }
  return '{' + members.join(',') + (members.length > 0 && random() < 0.3 ? ',' : '') + '}';
}

const endings = [['LF', '\n'], ['CRLF', '\r\n'], ['CR', '\r']];
for (let n = 0; n < count; n++) {
  const [label, ending] = pick(endings);
  const text = (space() + objectOf(1) + space() + '\n').replace(/\r?\n/g, ending);
  holds(`random document ${n} (${label})`, text);
}

console.log(`${table.length} forms of the table (3 line endings each) and ${count} documents made at random ` +
            `(seed ${process.argv[5] || 23}), ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
