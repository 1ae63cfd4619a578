// What the page tests in every browser hold the page to: the canvas read back, the worklet's
// sound read back, and both against retrace-record's run with the keys the show took. A page here
// is any object with evaluate(expression) and waitFor(expression, options).
import assert from 'node:assert/strict';

import { firstDifference, record, recorderKeys } from './reference.mjs';

// The canvas as the page shows it, read back, with the retrace it was drawn for.
export const readCanvas = `(() => {
  const retrace = globalThis.retrace.drawnRetrace;
  const rgba = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
  let text = '';
  for (let i = 0; i < rgba.length; i += 0x8000) text += String.fromCharCode(...rgba.subarray(i, i + 0x8000));
  return { retrace, rgba: btoa(text) };
})()`;

function rgbOf(rgba) {
  const rgb = new Uint8Array((rgba.length / 4) * 3);
  for (let p = 0, q = 0; p < rgba.length; p += 4, q += 3) rgb.set(rgba.subarray(p, p + 3), q);
  return rgb;
}

// The worklet's samples since the capture began, once the show has ended and its sound played out.
async function playedSound(page) {
  await page.waitFor('retrace.status.soundPlaying === false', { what: 'the closing sound to play out' });
  const { first, breaks, length } = await page.evaluate(`retrace.readCapture().then((capture) => {
    globalThis.captured = capture;
    return { first: capture.first, breaks: capture.breaks, length: capture.samples.length };
  })`);
  const samples = new Int16Array(length);
  const piece = 1 << 20;
  for (let at = 0; at < length; at += piece) {
    const bytes = Buffer.from(await page.evaluate(`(async () => {
      const { toPcm16 } = await import('./sound.js');
      const bytes = new Uint8Array(toPcm16(captured.samples.subarray(${at}, ${at + piece})).buffer);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    })()`), 'base64');
    samples.set(new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2), at);
  }
  return { first, breaks, samples };
}

// Holds what the page showed and played to the recorder's run with the keys the show took.
// With `sound` false (a browser with no audio device) the sound is not compared.
export async function expectTheRecordersRun(page, recorder, canvases, keyPattern, { sound: withSound = true } = {}) {
  await page.waitFor("retrace.ended && !document.getElementById('text-screen').hidden", { what: 'the sign-off' });
  const sound = withSound ? await playedSound(page) : null;
  const signOff = await page.evaluate("document.getElementById('text-screen').textContent");
  const keyLog = await page.evaluate('retrace.keyLog');
  const stats = await page.evaluate('retrace.stats()');
  console.log(`page figures: ${JSON.stringify(stats)}`);

  assert.match(recorderKeys(keyLog), keyPattern);
  const retraces = canvases.map((canvas) => canvas.retrace);
  const expected = record(recorder, { keys: recorderKeys(keyLog), rateHz: stats.rateHz, screenshots: retraces });
  for (const { retrace, rgba } of canvases) {
    const shown = rgbOf(new Uint8Array(Buffer.from(rgba, 'base64')));
    assert.ok(Buffer.from(shown).equals(Buffer.from(expected.screenshots.get(retrace).rgb)), `the canvas at retrace ${retrace}`);
  }
  // The keys did what keys do: without them the show looks otherwise at those retraces.
  const unpressed = retraces.length > 0 ? record(recorder, { keys: '', frames: Math.max(...retraces), rateHz: stats.rateHz, screenshots: retraces }) : null;
  for (const retrace of retraces) {
    assert.ok(!Buffer.from(unpressed.screenshots.get(retrace).rgb).equals(Buffer.from(expected.screenshots.get(retrace).rgb)), `retrace ${retrace} without the keys`);
  }
  if (sound) {
    assert.equal(sound.breaks, 0, 'samples the worklet never got');
    assert.ok(sound.first !== null && sound.samples.length > stats.rateHz * 5, `${sound.samples.length} samples played`);
    assert.equal(sound.samples.length, expected.samples.length - sound.first, 'samples played to the end');
    assert.equal(firstDifference(sound.samples, expected.samples.subarray(sound.first)), -1, 'the first differing sample');
  }
  assert.equal(signOff, expected.printed);
  return { stats, sound };
}

// Waits for the show to take `count` more key events than it had; returns the retrace of the last.
export async function keysTaken(page, before, count, what) {
  await page.waitFor(`retrace.status.keysLogged >= ${before + count}`, { what: `${what} to reach the show` }).catch(async (error) => {
    throw new Error(`${error.message}\nthe keys taken: ${JSON.stringify(await page.evaluate('retrace.keyLog'))}`);
  });
  return page.evaluate('retrace.keyLog.at(-1).retrace');
}

