// The web build's show in node, driven as the page drives it, against retrace-record: the same
// keys give the same sound, sample for sample, the same screens and the same sign-off.
// Usage: node show_test.mjs WEB_FOLDER RETRACE_RECORD
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { firstDifference, record, recorderKeys } from './reference.mjs';

const [webFolder, recorder] = process.argv.slice(2).map((path) => resolve(path));
const { Show } = await import(pathToFileURL(join(webFolder, 'show.js')));
const createModule = createRequire(import.meta.url)(join(webFolder, 'retrace.js'));
const wasmBinary = readFileSync(join(webFolder, 'retrace.wasm'));

// Presses (released a retrace later) with two tune switches, ending in Esc.
const presses = [[150, 'ArrowDown'], [200, 'ArrowDown'], [260, 'Enter'], [700, 'ArrowUp'], [760, 'Enter'], [1100, 'Escape']];
const screenRetraces = [1, 180, 300, 740, 1000, 1120];

// Runs the show to its end as fast as it goes: keys at their retraces, screens taken at theirs,
// the sound taken every second or so as the page takes it every frame.
async function runScripted(show) {
  const events = new Map();
  const at = (retrace) => events.get(retrace) ?? events.set(retrace, []).get(retrace);
  for (const [retrace, code] of presses) {
    at(retrace).push(() => show.keyDown(code));
    at(retrace + 1).push(() => show.keyUp(code));
  }
  const screens = new Map();
  for (const retrace of screenRetraces) at(retrace).push(() => screens.set(retrace, show.screenDump()));
  const eventRetraces = [...events.keys()].sort((a, b) => a - b);
  const chunks = [];
  await show.run(48000, (next) => {
    for (const event of events.get(next) ?? []) event();
    chunks.push(show.takeSamples());
    const coming = eventRetraces.find((retrace) => retrace > next);
    return Math.min(coming === undefined ? Infinity : coming - next, 70);
  });
  chunks.push(show.takeSamples());
  const samples = new Int16Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
  chunks.reduce((offset, chunk) => (samples.set(chunk, offset), offset + chunk.length), 0);
  return { samples, screens };
}

test('the show in WebAssembly plays and shows what the recorder does', async () => {
  const show = await Show.load(createModule, { wasmBinary });
  const web = await runScripted(show);
  const expected = record(recorder, { keys: recorderKeys(show.keyLog), dumps: screenRetraces });

  assert.equal(recorderKeys(show.keyLog), '150:down,200:down,260:enter,700:up,760:enter,1100:esc');
  assert.ok(expected.samples.length > 48000 * 15, `${expected.samples.length} samples`);
  assert.equal(web.samples.length, expected.samples.length);
  assert.equal(firstDifference(web.samples, expected.samples), -1, 'the first differing sample');
  for (const retrace of screenRetraces) {
    assert.ok(Buffer.from(web.screens.get(retrace)).equals(expected.dumps.get(retrace)), `the screen at retrace ${retrace}`);
  }
  assert.equal(show.printed(), expected.printed);
  assert.match(show.printed(), /\S/);
  assert.ok(show.textMode());
});
