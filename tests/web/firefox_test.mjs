// The page in Firefox ESR, driven over WebDriver BiDi by puppeteer-core (the system's Firefox;
// nothing is downloaded): keys move the highlight and switch the tune, the canvas shows the
// recorder's screens at the retraces it drew them, and Esc ends in the sign-off. Headless Firefox
// has no audio device here, so the show runs silent, paced by its worker's own clock.
// Usage: node firefox_test.mjs WEB_FOLDER RETRACE_RECORD
import assert from 'node:assert/strict';
import { resolve } from 'node:path';
import { test } from 'node:test';

import puppeteer from 'puppeteer-core';

import { expectTheRecordersRun, keysTaken, readCanvas } from './checks.mjs';
import { serveFolders } from './server.mjs';
import { waitForPage } from './waiting.mjs';

const [webFolder, recorder] = process.argv.slice(2).map((path) => resolve(path));
const firefoxPath = process.env.RETRACE_FIREFOX ?? '/usr/bin/firefox-esr';

test('Firefox over WebDriver BiDi: the page takes keys, shows what the recorder does, and signs off', { timeout: 300000 }, async () => {
  const server = await serveFolders({ '/': webFolder });
  const browser = await puppeteer.launch({ browser: 'firefox', executablePath: firefoxPath, headless: true, protocol: 'webDriverBiDi' });
  try {
    const tab = await browser.newPage();
    const log = [];
    tab.on('console', (message) => log.push(message.text()));
    tab.on('pageerror', (error) => log.push(String(error)));
    await tab.setViewport({ width: 800, height: 600 });
    const page = {
      evaluate: (expression) => tab.evaluate(expression),
      waitFor: (expression, options = {}) => waitForPage(page.evaluate, expression, { ...options, log: () => log }),
    };
    await tab.goto(server.url);
    await page.waitFor('globalThis.retrace && retrace.retraces > 140', { what: 'two seconds of the show' });
    assert.equal(await page.evaluate('navigator.userAgent.includes("Firefox")'), true);

    const canvases = [];
    for (const [key, settle] of [['ArrowDown', 30], ['ArrowDown', 30], ['Enter', 240], ['Escape', 0]]) {
      const pressed = await page.evaluate('retrace.status.keysLogged');
      await tab.keyboard.press(key);
      const at = await keysTaken(page, pressed, 2, key);
      if (settle === 0) break;
      await page.waitFor(`retrace.drawnRetrace > ${at + settle}`, { what: `${settle} retraces after ${key}` });
      canvases.push(await page.evaluate(readCanvas));
    }
    await expectTheRecordersRun(page, recorder, canvases, /^\d+:down,\d+:down,\d+:enter,\d+:esc$/, { sound: false });
  } finally {
    await browser.close();
    await server.close();
  }
});
