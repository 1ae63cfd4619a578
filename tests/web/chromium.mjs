// Headless Chromium driven through the DevTools protocol over a pipe (no port to pick or share):
// one page, commands that answer with promises, and waits on conditions in the page.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { waitForPage } from './waiting.mjs';

const chromiumPath = process.env.RETRACE_CHROMIUM ?? '/usr/bin/chromium';

export async function openPage({ width = 1024, height = 768, autoplay = true } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'retrace-chromium-'));
  const flags = [
    '--headless=new', '--remote-debugging-pipe', `--user-data-dir=${profile}`,
    // The machine may have no network: nothing is fetched from outside.
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    '--no-default-browser-check', `--window-size=${width},${height}`,
  ];
  if (autoplay) flags.push('--autoplay-policy=no-user-gesture-required');
  // Chromium's sandbox refuses to run as root.
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  const browser = spawn(chromiumPath, [...flags, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  const log = [];
  browser.stderr.on('data', (data) => log.push(String(data)));
  let gone = null;
  const exited = new Promise((resolve) => browser.on('exit', resolve));

  let nextId = 1;
  const pending = new Map();
  const listeners = [];
  let buffer = Buffer.alloc(0);
  browser.stdio[4].on('data', (data) => {
    buffer = Buffer.concat([buffer, data]);
    for (let end = buffer.indexOf(0); end >= 0; end = buffer.indexOf(0)) {
      const message = JSON.parse(buffer.subarray(0, end).toString());
      buffer = buffer.subarray(end + 1);
      if (message.id !== undefined) {
        const { resolve, reject, method } = pending.get(message.id);
        pending.delete(message.id);
        if (message.error) reject(new Error(`${method}: ${message.error.message}`));
        else resolve(message.result);
      } else {
        for (const listener of listeners) listener(message);
      }
    }
  });
  // A browser that failed or quit answers nothing more: whatever waits is told so at once.
  exited.then((code) => {
    gone = new Error(`Chromium exited (${code}) before answering\n${log.join('')}`);
    for (const { reject } of pending.values()) reject(gone);
    pending.clear();
  });
  function send(method, params = {}, sessionId = undefined) {
    if (gone) return Promise.reject(gone);
    const id = nextId++;
    browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
    return new Promise((resolve, reject) => pending.set(id, { resolve, reject, method }));
  }

  const { targetInfos } = await send('Target.getTargets');
  const target = targetInfos.find((info) => info.type === 'page');
  const { sessionId } = await send('Target.attachToTarget', { targetId: target.targetId, flatten: true });
  const page = {
    send: (method, params) => send(method, params, sessionId),
    // A command to the browser itself, not to the page (Target.*, Browser.*).
    sendBrowser: (method, params) => send(method, params),
    consoleMessages: [],
    // Evaluates an expression (awaiting a promise) and returns its value.
    async evaluate(expression) {
      const { result, exceptionDetails } = await page.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
      if (exceptionDetails) throw new Error(`in the page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
      return result.value;
    },
    // Polls the expression until it is true; fails after the time-out with what it says.
    waitFor: (expression, options = {}) => waitForPage(page.evaluate, expression, { ...options, log: () => page.consoleMessages }),
    // A key pressed and released as a keyboard would send it.
    async press(key, code, keyCode) {
      for (const type of ['keyDown', 'keyUp']) {
        await page.send('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode });
      }
    },
    async close() {
      await send('Browser.close').catch(() => {});
      const timer = setTimeout(() => browser.kill('SIGKILL'), 10000);
      await exited;
      clearTimeout(timer);
      rmSync(profile, { recursive: true, force: true });
    },
    browserLog: log,
    browserPid: browser.pid,
  };
  listeners.push((message) => {
    if (message.sessionId !== sessionId) return;
    if (message.method === 'Runtime.consoleAPICalled') {
      page.consoleMessages.push(message.params.args.map((arg) => arg.value ?? arg.description).join(' '));
    } else if (message.method === 'Runtime.exceptionThrown') {
      page.consoleMessages.push(message.params.exceptionDetails.exception?.description ?? message.params.exceptionDetails.text);
    }
  });
  await page.send('Runtime.enable');
  await page.send('Page.enable');
  return page;
}
