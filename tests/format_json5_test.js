// Holds kestrum-config format against json5, the reference reader of JSON5
// (and so of JSON): every generated document that loads, in any layout,
// must come out of format as the same data that json5 reads from it, and a
// second format must change nothing.
//
// usage: node format_json5_test.js NODE_MODULES KESTRUM-CONFIG [COUNT [SEED]]
'use strict';
const path = require('path');
const { spawnSync } = require('child_process');

const JSON5 = require(path.join(process.argv[2], 'json5'));
const tool = process.argv[3];
const count = Number(process.argv[4] || 150);
let seed = Number(process.argv[5] || 34);

function random() {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
}
function pick(list) { return list[Math.floor(random() * list.length)]; }

// Blanks as JSON allows them between tokens: none, a space or a tab, or a
// line break and an indentation of the depth, in the unit of the document.
let eol = '\n';
let unit = '  ';
let depthNow = 0;
function blank() {
  return random() < 0.6 ? pick(['', ' ', '\t']) : eol + unit.repeat(depthNow);
}

const texts = ['"info"', '"C:\\\\new\\\\table"', '"\\u00e9\\/\\"q\\""', '"\\t\\n"', '"日本"', '""'];
const keys = ['logLevel', 'LOGFILEPATH', 'latexEngine', 'extra', 'clé', 'a b'];

function value(depth) {
  const r = random();
  if (depth > 2 || r < 0.5) return pick([...texts, '1', '-0.5e3', 'true', 'false', 'null', '0']);
  if (r < 0.75) {
    const n = Math.floor(random() * 3);
    depthNow++;
    const inner = blank() + Array.from({ length: n }, () => value(depth + 1)).join(blank() + ',' + blank());
    depthNow--;
    return '[' + inner + blank() + ']';
  }
  return object(depth + 1);
}

function object(depth) {
  const n = Math.floor(random() * 4);
  depthNow++;
  const members = Array.from({ length: n }, () => {
    const key = pick(keys);
    const settingText = key !== 'extra' && key !== 'clé' && key !== 'a b';
    const v = depth === 0 && settingText ? pick(texts) : value(depth);
    return JSON.stringify(key) + blank() + ':' + blank() + v;
  });
  const inner = blank() + members.join(blank() + ',' + blank());
  depthNow--;
  return '{' + inner + blank() + '}';
}

function format(text, extra = []) {
  const run = spawnSync(tool, ['format', ...extra, '-'], { input: text, encoding: 'utf8' });
  return run;
}

let failures = 0;
for (let i = 0; i < count; i++) {
  eol = pick(['\n', '\r\n']);
  unit = pick(['  ', '    ', '\t']);
  depthNow = 0;
  const document = object(0) + pick(['', eol]);
  const indent = pick([[], ['--indent', '4']]);
  const run = format(document, indent);
  if (run.status !== 0) {
    console.log(`FAIL: format exits ${run.status} on ${JSON.stringify(document)}: ${run.stderr}`);
    failures++;
    continue;
  }
  const before = JSON5.parse(document);
  const after = JSON5.parse(run.stdout);
  if (JSON.stringify(before) !== JSON.stringify(after)) {
    console.log(`FAIL: json5 reads other data after format: ${JSON.stringify(document)} -> ${JSON.stringify(run.stdout)}`);
    failures++;
  }
  const again = format(run.stdout, indent);
  if (again.stdout !== run.stdout) {
    console.log(`FAIL: a second format changes ${JSON.stringify(run.stdout)}`);
    failures++;
  }
}
if (failures > 0) {
  console.log(`${failures} failure(s)`);
  process.exit(1);
}
console.log(`${count} documents: json5 reads the same data after format, and a second format changes nothing`);
