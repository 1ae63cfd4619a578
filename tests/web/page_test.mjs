// The page in headless Chromium, served from the loopback address: keys sent as a keyboard
// sends them move the highlight and switch the tune, the canvas shows the recorder's screens at
// the retraces it drew them, the worklet plays the recorder's sound (rendered offline, once it
// holds every chunk), and Esc ends in the sign-off on the page.
// Usage: node page_test.mjs WEB_FOLDER RETRACE_RECORD
import assert from 'node:assert/strict';
import { dirname, resolve } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { openPage } from './chromium.mjs';
import { firstDifference, record, recorderKeys } from './reference.mjs';
import { serveFolders } from './server.mjs';

const [webFolder, recorder] = process.argv.slice(2).map((path) => resolve(path));
const keys = {
  ArrowDown: ['ArrowDown', 40],
  ArrowUp: ['ArrowUp', 38],
  Enter: ['Enter', 13],
  Escape: ['Escape', 27],
};

// The canvas as the page shows it, read back, with the retrace it was drawn for.
const readCanvas = `(() => {
  const retrace = globalThis.retrace.drawnRetrace;
  const rgba = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
  let text = '';
  for (let i = 0; i < rgba.length; i += 0x8000) text += String.fromCharCode(...rgba.subarray(i, i + 0x8000));
  return { retrace, rgba: btoa(text) };
})()`;

// The show run again in the page with the same keys, its sound through the worklet in an
// offline context: the samples the worklet played, base64.
const renderOffline = (keyLog) => `(async () => {
  const { Show } = await import('./show.js');
  const { openSound, toPcm16 } = await import('./sound.js');
  const { joinChunks, runScripted } = await import('./test/scripted.mjs');
  const show = await Show.load(globalThis.createRetraceModule);
  const { chunks } = await runScripted(show, { keyLog: ${JSON.stringify(keyLog)}, rateHz: 48000 });
  const lead = 4800;
  const total = joinChunks(chunks).length;
  const context = new OfflineAudioContext(1, lead + total, 48000);
  const sound = await openSound(context, new URL('worklet.js', location.href));
  let frame = lead;
  for (const chunk of chunks) {
    if (chunk.length > 0) sound.post(frame, chunk);
    frame += chunk.length;
  }
  await sound.whenHeld();
  const rendered = await context.startRendering();
  const pcm = toPcm16(rendered.getChannelData(0).subarray(lead));
  const bytes = new Uint8Array(pcm.buffer);
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
})()`;

function rgbOf(rgba) {
  const rgb = new Uint8Array((rgba.length / 4) * 3);
  for (let p = 0, q = 0; p < rgba.length; p += 4, q += 3) rgb.set(rgba.subarray(p, p + 3), q);
  return rgb;
}

test('the page takes keys, shows and plays what the recorder does, and signs off', { timeout: 300000 }, async () => {
  const server = await serveFolders({ '/': webFolder, '/test/': dirname(fileURLToPath(import.meta.url)) });
  const page = await openPage();
  try {
    await page.send('Page.navigate', { url: server.url });
    await page.waitFor('globalThis.retrace && retrace.show.retraces() > 140', { what: 'two seconds of the show' });
    assert.ok(await page.evaluate('retrace.soundRunning()'), 'the sound runs where autoplay is allowed');

    // Presses, each once the show has taken the one before and run a while after it.
    const canvases = [];
    const script = [['ArrowDown'], ['ArrowDown'], ['Enter', 'canvas'], ['ArrowUp'], ['Enter', 'canvas'], ['Escape']];
    for (const [name, then] of script) {
      const pressed = await page.evaluate('retrace.show.keyLog.length');
      await page.press(name, ...keys[name]);
      await page.waitFor(`retrace.show.keyLog.length === ${pressed + 2}`, { what: `${name} to reach the show` });
      const at = await page.evaluate('retrace.show.keyLog.at(-1).retrace');
      if (name === 'Escape') break;
      // A tune switch takes a while; the canvas is read once the new tune is well under way.
      const settle = then === 'canvas' ? 240 : 30;
      await page.waitFor(`retrace.drawnRetrace > ${at + settle}`, { what: `${settle} retraces after ${name}` });
      if (then === 'canvas') canvases.push(await page.evaluate(readCanvas));
    }
    await page.waitFor("retrace.ended && !document.getElementById('text-screen').hidden", { what: 'the sign-off' });
    const signOff = await page.evaluate("document.getElementById('text-screen').textContent");
    const keyLog = await page.evaluate('retrace.show.keyLog');
    const offline = Buffer.from(await page.evaluate(renderOffline(keyLog)), 'base64');
    const stats = await page.evaluate('retrace.stats()');
    console.log(`page figures: ${JSON.stringify(stats)}`);

    assert.match(recorderKeys(keyLog), /^\d+:down,\d+:down,\d+:enter,\d+:up,\d+:enter,\d+:esc$/);
    const expected = record(recorder, { keys: recorderKeys(keyLog), screenshots: canvases.map((canvas) => canvas.retrace) });
    for (const { retrace, rgba } of canvases) {
      const shown = rgbOf(new Uint8Array(Buffer.from(rgba, 'base64')));
      assert.ok(Buffer.from(shown).equals(Buffer.from(expected.screenshots.get(retrace).rgb)), `the canvas at retrace ${retrace}`);
    }
    // The keys did what keys do: without them the show looks otherwise at those retraces.
    const unpressed = record(recorder, { keys: '', frames: Math.max(...canvases.map((canvas) => canvas.retrace)), screenshots: canvases.map((canvas) => canvas.retrace) });
    for (const { retrace } of canvases) {
      assert.ok(!Buffer.from(unpressed.screenshots.get(retrace).rgb).equals(Buffer.from(expected.screenshots.get(retrace).rgb)), `retrace ${retrace} without the keys`);
    }
    const samples = new Int16Array(offline.buffer, offline.byteOffset, offline.length / 2);
    assert.equal(samples.length, expected.samples.length);
    assert.equal(firstDifference(samples, expected.samples), -1, 'the first differing sample');
    assert.equal(signOff, expected.printed);
  } finally {
    await page.close();
    await server.close();
  }
});
