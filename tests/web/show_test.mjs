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
import { joinChunks, runScripted } from './scripted.mjs';

const [webFolder, recorder] = process.argv.slice(2).map((path) => resolve(path));
const { Show } = await import(pathToFileURL(join(webFolder, 'show.js')));
const createModule = createRequire(import.meta.url)(join(webFolder, 'retrace.js'));
const wasmBinary = readFileSync(join(webFolder, 'retrace.wasm'));

// Presses (released a retrace later) with two tune switches, ending in Esc.
const presses = [[150, 'ArrowDown'], [200, 'ArrowDown'], [260, 'Enter'], [700, 'ArrowUp'], [760, 'Enter'], [1100, 'Escape']];
const keyLog = presses.flatMap(([retrace, code]) => [{ retrace, code, down: true }, { retrace: retrace + 1, code, down: false }]);
const screenRetraces = [1, 180, 300, 740, 1000, 1120];

test('the show in WebAssembly plays and shows what the recorder does', async () => {
  const show = await Show.load(createModule, { wasmBinary });
  const { chunks, screens } = await runScripted(show, { keyLog, screenRetraces });
  const samples = joinChunks(chunks);
  const expected = record(recorder, { keys: recorderKeys(show.keyLog), dumps: screenRetraces });

  assert.equal(recorderKeys(show.keyLog), '150:down,200:down,260:enter,700:up,760:enter,1100:esc');
  assert.ok(expected.samples.length > 48000 * 15, `${expected.samples.length} samples`);
  assert.equal(samples.length, expected.samples.length);
  assert.equal(firstDifference(samples, expected.samples), -1, 'the first differing sample');
  for (const retrace of screenRetraces) {
    assert.ok(Buffer.from(screens.get(retrace)).equals(expected.dumps.get(retrace)), `the screen at retrace ${retrace}`);
  }
  assert.equal(show.printed(), expected.printed);
  assert.match(show.printed(), /\S/);
  assert.ok(show.textMode());
});

test('the page lets the show run at its own rate whatever the display, and skips a long absence', async () => {
  const { Pacer, largestCatchUp } = await import(pathToFileURL(join(webFolder, 'pacing.js')));
  const retraceRateHz = 25175000 / 359200;
  // Display frames at displayHz for ten seconds, with one gap of gapSeconds after the fifth second.
  const cases = [
    { displayHz: 60, gapSeconds: 0, perFrame: [1, 2], total: 701 },
    { displayHz: 144, gapSeconds: 0, perFrame: [0, 1], total: 701 },
    { displayHz: 30, gapSeconds: 0, perFrame: [2, 3], total: 701 },
    { displayHz: 60, gapSeconds: 0.05, perFrame: [1, 5], total: 705 },   // a late frame is caught up
    { displayHz: 60, gapSeconds: 600, perFrame: [1, 2], total: 702 },    // ten minutes away are not
  ];
  for (const { displayHz, gapSeconds, perFrame, total } of cases) {
    const pacer = new Pacer(retraceRateHz);
    let done = 0;
    const counts = [];
    for (let frame = 0; frame <= 10 * displayHz; ++frame) {
      const seconds = 1000 + frame / displayHz + (frame > 5 * displayHz ? gapSeconds : 0);
      const { count } = pacer.due(done, seconds);
      counts.push(count);
      done += count;
    }
    const what = `${displayHz} Hz, gap ${gapSeconds} s`;
    assert.ok(Math.abs(done - total) <= 1, `${what}: ${done} retraces`);
    assert.ok(Math.max(...counts) <= Math.min(perFrame[1], largestCatchUp), `${what}: ${Math.max(...counts)} at once`);
    assert.ok(Math.min(...counts.slice(1)) >= perFrame[0], `${what}: ${Math.min(...counts.slice(1))} at least`);
  }
});

test('a show keeps only its latest keys, however many it takes', async () => {
  const { keyLogLength } = await import(pathToFileURL(join(webFolder, 'show.js')));
  const v8 = await import('node:v8');
  const vm = await import('node:vm');
  v8.setFlagsFromString('--expose-gc');
  const collect = vm.runInNewContext('gc');
  const heapUsed = () => (collect(), v8.getHeapStatistics().used_heap_size);

  const show = await Show.load(createModule, { wasmBinary });
  const perRetrace = 2000;
  const hammered = 200;
  let before = 0;
  await show.run(48000, (next) => {
    show.takeSamples();
    if (next === 10) before = heapUsed();
    if (next > 10 && next <= 10 + hammered) {
      // A letter the show takes and ignores, pressed and let go over and over.
      for (let i = 0; i < perRetrace / 2; ++i) show.press('KeyA');
    }
    if (next === 20 + hammered) show.press('Escape');
    return 1;
  });
  const grown = heapUsed() - before;
  assert.ok(grown < 1 << 20, `the heap grew by ${grown} bytes over ${show.keysLogged} key events`);
  assert.equal(show.keysLogged, hammered * perRetrace + 2);
  assert.equal(show.keyLog.length, keyLogLength);
  assert.deepEqual(show.keyLog.slice(-2).map(({ code, down }) => [code, down]), [['Escape', true], ['Escape', false]]);
  assert.equal(show.keyLog.at(-3).retrace, 10 + hammered);
});
