// The page in headless Chromium, served from the loopback address. Keys sent as a keyboard sends
// them, and touches as a touch screen sends them, move the highlight and switch the tune; the
// canvas shows the recorder's screens at the retraces it drew them, and the worklet plays the
// recorder's sound, every sample of it from the first it played; Esc ends in the sign-off.
// Hidden as a background tab is (no display frames), with its own thread kept too busy to pass
// anything on, for a minute, the page plays on without a gap or a lost sample and shows the right
// retrace when it comes back. Seen once, it runs offline, through the system's media controls.
// Usage: node page_test.mjs WEB_FOLDER RETRACE_RECORD [SCREENSHOT_FOLDER]
import assert from 'node:assert/strict';
import { readdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { openPage } from './chromium.mjs';
import { expectTheRecordersRun, keysTaken, readCanvas } from './checks.mjs';
import { serveFolders } from './server.mjs';

const [webFolder, recorder, screenshotFolder] = process.argv.slice(2).map((path) => resolve(path));
const keys = {
  ArrowDown: ['ArrowDown', 40],
  ArrowUp: ['ArrowUp', 38],
  Enter: ['Enter', 13],
  Escape: ['Escape', 27],
};

// The media session's action handlers, as the page sets them, kept where a test can call them.
const keepMediaHandlers = `globalThis.mediaHandlers = {};
  if (navigator.mediaSession) {
    const set = navigator.mediaSession.setActionHandler.bind(navigator.mediaSession);
    navigator.mediaSession.setActionHandler = (action, handler) => { mediaHandlers[action] = handler; set(action, handler); };
  }`;

async function openShow({ width = 1024, height = 768, mobile = false, touch = false, autoplay = true } = {}) {
  const server = await serveFolders({ '/': webFolder, '/test/': dirname(fileURLToPath(import.meta.url)) });
  const page = await openPage({ width, height, autoplay });
  await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile });
  if (touch) await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  await page.send('Page.addScriptToEvaluateOnNewDocument', { source: keepMediaHandlers });
  page.server = server;
  await loadShow(page, server.url);
  return page;
}

async function loadShow(page, url) {
  await page.send('Page.navigate', { url });
  await page.waitFor('globalThis.retrace', { what: 'the page to load' });
  // Every sample the worklet plays is kept from here on.
  await page.evaluate('retrace.capture(true)');
}

async function closeShow(page) {
  await page.close();
  await page.server.close();   // once more is harmless
}

test('the page takes keys, shows and plays what the recorder does, and signs off', { timeout: 300000 }, async () => {
  const page = await openShow();
  try {
    await page.waitFor('retrace.retraces > 140 && retrace.status.soundPlaying', { what: 'two seconds of the show with sound' });
    assert.ok(await page.evaluate('retrace.soundRunning()'), 'the sound runs where autoplay is allowed');

    // Presses, each once the show has taken the one before and run a while after it.
    const canvases = [];
    const script = [['ArrowDown'], ['ArrowDown'], ['Enter', 'canvas'], ['ArrowUp'], ['Enter', 'canvas'], ['Escape']];
    for (const [name, then] of script) {
      const pressed = await page.evaluate('retrace.status.keysLogged');
      await page.press(name, ...keys[name]);
      const at = await keysTaken(page, pressed, 2, name);
      if (name === 'Escape') break;
      // A tune switch takes a while; the canvas is read once the new tune is well under way.
      const settle = then === 'canvas' ? 240 : 30;
      await page.waitFor(`retrace.drawnRetrace > ${at + settle}`, { what: `${settle} retraces after ${name}` });
      if (then === 'canvas') canvases.push(await page.evaluate(readCanvas));
    }
    await expectTheRecordersRun(page, recorder, canvases, /^\d+:down,\d+:down,\d+:enter,\d+:up,\d+:enter,\d+:esc$/);
  } finally {
    await closeShow(page);
  }
});

// A touch as a finger makes it: down, a few moves, up.
let touches = 0;
async function touch(page, from, to = from) {
  const id = ++touches;
  await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...from, id }] });
  for (let step = 1; step <= 4 && to !== from; ++step) {
    const at = { x: from.x + ((to.x - from.x) * step) / 4, y: from.y + ((to.y - from.y) * step) / 4, id };
    await page.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [at] });
  }
  await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// Where a point of the show's 320 x 200 pixels is in the viewport; and where an element's middle is.
const onScreen = (page, x, y) => page.evaluate(`(() => {
  const box = document.getElementById('screen').getBoundingClientRect();
  return { x: box.left + (${x} / 320) * box.width, y: box.top + (${y} / 200) * box.height };
})()`);
const middleOf = (page, selector) => page.evaluate(`(() => {
  const box = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
  return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
})()`);

// Whether anything the page shows lies over the show's box, or the box leaves the viewport.
const coverings = `(() => {
  const box = document.getElementById('screen').getBoundingClientRect();
  const found = [];
  if (box.left < 0 || box.top < 0 || box.right > innerWidth + 0.5 || box.bottom > innerHeight + 0.5) found.push('the box leaves the viewport');
  for (const element of document.querySelectorAll('#controls button, #controls span')) {
    const r = element.getBoundingClientRect();
    if (r.width === 0 || getComputedStyle(element).visibility === 'hidden') continue;
    if (r.left < box.right && r.right > box.left && r.top < box.bottom && r.bottom > box.top) found.push(element.id || element.textContent);
  }
  return found;
})()`;

for (const { width, height, mobile } of [{ width: 390, height: 844, mobile: true }, { width: 800, height: 600, mobile: false }]) {
  test(`at ${width} x ${height} by touch: the first tap starts the sound, a tap on a line plays it, a swipe moves the highlight`, { timeout: 300000 }, async () => {
    const page = await openShow({ width, height, mobile, touch: true, autoplay: false });
    try {
      await page.waitFor('retrace.retraces > 140', { what: 'two seconds of the show' });
      assert.equal(await page.evaluate('retrace.soundRunning()'), false, 'no sound before the first tap');
      assert.deepEqual(await page.evaluate(coverings), [], 'what covers the show before the sound starts');
      const canvases = [];
      // The first tap, on the third menu line (its glyph rows are 86..92): the sound starts and that tune plays.
      await touch(page, await onScreen(page, 150, 89));
      let at = await keysTaken(page, 0, 6, 'the tap on LANTERN LIGHT');
      await page.waitFor('retrace.soundRunning() && retrace.status.soundPlaying', { what: 'the first tap to start the sound' });
      assert.equal(await page.evaluate('retrace.status.selection'), 2);
      await page.waitFor(`retrace.drawnRetrace > ${at + 240} && retrace.status.playingEntry === 2`, { what: 'the tapped tune under way' });
      canvases.push(await page.evaluate(readCanvas));
      // A swipe up, across most of the screen, moves the highlight up a line.
      await touch(page, await onScreen(page, 160, 150), await onScreen(page, 160, 80));
      at = await keysTaken(page, 6, 2, 'the swipe');
      await page.waitFor(`retrace.drawnRetrace > ${at + 30}`, { what: 'the swipe shown' });
      assert.equal(await page.evaluate('retrace.status.selection'), 1);
      canvases.push(await page.evaluate(readCanvas));
      assert.deepEqual(await page.evaluate(coverings), [], 'what covers the show with sound');
      if (screenshotFolder) {
        const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
        writeFileSync(join(screenshotFolder, `page-${width}x${height}.png`), Buffer.from(data, 'base64'));
      }
      await touch(page, await middleOf(page, '#controls [data-code="Escape"]'));
      await keysTaken(page, 8, 2, 'the Esc control');
      await expectTheRecordersRun(page, recorder, canvases, /^(\d+):down,\1:down,\1:enter,\d+:up,\d+:esc$/);
    } finally {
      await closeShow(page);
    }
  });
}

test('hidden as a background tab for a minute, the page plays on, losing no sample, and shows the right retrace again', { timeout: 400000 }, async () => {
  const page = await openShow();
  try {
    await page.waitFor('retrace.retraces > 140 && retrace.status.soundPlaying', { what: 'two seconds of the show with sound' });
    // Down first, so that the screens show the show's own state and not only its start.
    await page.press('ArrowDown', ...keys.ArrowDown);
    await keysTaken(page, 0, 2, 'Down');
    // While hidden, the page's display frames are counted, and its own thread is kept busy nine
    // tenths of every second: a page left a timer a second, as a browser throttles a background
    // tab's, or a page too busy to pass anything on, does not stall the sound.
    await page.evaluate(`globalThis.probe = { frames: 0, busyMs: 0 };
      (function frame() { ++probe.frames; requestAnimationFrame(frame); })();
      globalThis.hog = setInterval(() => {
        const start = performance.now();
        while (performance.now() - start < 900);
        probe.busyMs += performance.now() - start;
      }, 1000);`);
    const other = await page.sendBrowser('Target.createTarget', { url: 'about:blank' });
    await page.sendBrowser('Target.activateTarget', { targetId: other.targetId });
    await page.waitFor("document.visibilityState === 'hidden'", { what: 'the page hidden' });
    const before = await page.evaluate('({ retraces: retrace.retraces, drawn: retrace.drawnRetrace, gaps: retrace.status.gaps, ...probe, at: performance.now() })');
    const hiddenRetraces = 61 * 70;
    await page.waitFor(`retrace.retraces > ${before.retraces + hiddenRetraces}`, { timeoutMs: 180000, what: 'a minute of the show hidden' });
    const after = await page.evaluate('clearInterval(hog), ({ retraces: retrace.retraces, drawn: retrace.drawnRetrace, gaps: retrace.status.gaps, ...probe, at: performance.now() })');
    const seconds = (after.at - before.at) / 1000;
    console.log(`hidden ${seconds.toFixed(1)} s: ${after.retraces - before.retraces} retraces, the page busy ${((after.busyMs - before.busyMs) / 10 / seconds).toFixed(0)} % of the time, ${after.frames - before.frames} display frames, ${after.gaps - before.gaps} sound gaps`);
    assert.ok(after.busyMs - before.busyMs > seconds * 700, 'the page kept busy');
    assert.ok(after.frames - before.frames <= 2, 'display frames while hidden');
    assert.ok(after.drawn - before.drawn < 5, 'nothing drawn while hidden');
    console.log(`least queued: ${await page.evaluate('retrace.status.leastQueuedMs')} ms`);
    assert.equal(after.gaps - before.gaps, 0, 'gaps in the sound while hidden');

    await page.sendBrowser('Target.closeTarget', { targetId: other.targetId });
    await page.waitFor("document.visibilityState === 'visible'", { what: 'the page shown again' });
    // The picture picks up at the show's retrace, not where it was left: it draws the retrace
    // whose sound plays, a lead and the device's latency behind the show.
    await page.waitFor(`retrace.drawnRetrace > ${after.retraces}`, { what: 'the picture back at the show' });
    const back = await page.evaluate('({ retraces: retrace.retraces, drawn: retrace.drawnRetrace })');
    assert.ok(back.retraces - back.drawn < 20, `the picture at ${back.drawn}, the show at ${back.retraces}`);
    const canvases = [await page.evaluate(readCanvas)];
    await page.press('Escape', ...keys.Escape);
    await keysTaken(page, 2, 2, 'Esc');
    const { stats, sound } = await expectTheRecordersRun(page, recorder, canvases, /^\d+:down,\d+:esc$/);
    assert.ok(sound.samples.length > stats.rateHz * 62, 'the hidden minute among the samples played');
    console.log(`sound gaps: ${stats.gaps} (${stats.gapMs} ms); least queued ${stats.leastQueuedMs} ms`);
  } finally {
    await closeShow(page);
  }
});

test('seen once, the page runs with the network gone; the media controls show the tune and move through the menu', { timeout: 300000 }, async () => {
  const page = await openShow();
  try {
    await page.waitFor('retrace.retraces > 70', { what: 'the show' });
    // The service worker has taken the page over and holds every file of its folder (the browser keeps the worker's own).
    const files = readdirSync(webFolder).filter((name) => name !== 'sw.js');
    await page.waitFor(`navigator.serviceWorker.controller && caches.open('retrace').then(async (cache) => {
      for (const name of ${JSON.stringify(files)}) if (!(await cache.match(name))) return false;
      return true;
    })`, { what: 'the service worker and its cache' });
    assert.deepEqual(await page.evaluate('fetch("manifest.webmanifest").then((r) => r.json()).then((m) => m.icons.map((icon) => icon.src))'), ['icon-192.png', 'icon-512.png']);

    // The network cut: the browser offline and the server gone.
    await page.send('Network.enable');
    await page.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await page.server.close();
    await assert.rejects(fetch(page.server.url), 'the server still answers');
    await loadShow(page, page.server.url);
    await page.waitFor('retrace.retraces > 140 && retrace.status.soundPlaying && retrace.drawnRetrace > 70', { what: 'the show offline' });

    // Next, next, previous: Down and Enter, Down and Enter, Up and Enter; the title follows the tune.
    const shown = [];
    for (const [action, entry] of [['nexttrack', 1], ['nexttrack', 2], ['previoustrack', 1]]) {
      const pressed = await page.evaluate('retrace.status.keysLogged');
      await page.evaluate(`mediaHandlers.${action}()`);
      await keysTaken(page, pressed, 4, action);
      await page.waitFor(`retrace.status.playingEntry === ${entry} && navigator.mediaSession.metadata?.title === retrace.titles[${entry}]`, { what: `${action} to play entry ${entry}` });
      shown.push(await page.evaluate('navigator.mediaSession.metadata.title'));
    }
    assert.deepEqual(shown, ['DOWNPOUR', 'LANTERN LIGHT', 'DOWNPOUR']);
    const at = await page.evaluate('retrace.keyLog.at(-1).retrace');
    await page.waitFor(`retrace.drawnRetrace > ${at + 240}`, { what: 'the tune under way' });
    const canvases = [await page.evaluate(readCanvas)];
    const pressed = await page.evaluate('retrace.status.keysLogged');
    await page.press('Escape', ...keys.Escape);
    await keysTaken(page, pressed, 2, 'Esc');
    await expectTheRecordersRun(page, recorder, canvases, /^(\d+):down,\1:enter,(\d+):down,\2:enter,(\d+):up,\3:enter,\d+:esc$/);
  } finally {
    await closeShow(page);
  }
});
