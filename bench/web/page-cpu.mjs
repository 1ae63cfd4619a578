// The live page's processor use in headless Chromium, by Chromium's own figures: the renderer's
// main-thread task time (DevTools Performance metrics) over 30 seconds of the show with sound,
// and the processor time of Chromium's processes (from /proc) over the same stretch. Headless
// Chromium draws in software; a browser with a graphics processor spends less on the picture.
// With --busy the page's own thread is kept busy half the time, in stretches of 200 ms, as a heavy
// page would; the sound's figures (the least it had queued, the gaps it ran dry) show whether
// that reached it. With --hidden the page is measured as a background tab (another tab in front):
// its retraces a second, its gaps, and Chromium's resident memory at the start and the end. Also:
// how long after the navigation the first frame was drawn.
// Never a pass/fail gate. Usage: node bench/web/page-cpu.mjs WEB_FOLDER [SECONDS] [--busy] [--hidden]
import { readFileSync, readdirSync } from 'node:fs';
import { resolve } from 'node:path';

import { openPage } from '../../tests/web/chromium.mjs';
import { serveFolders } from '../../tests/web/server.mjs';

const args = process.argv.slice(2).filter((arg) => !arg.startsWith('--'));
const busy = process.argv.includes('--busy');
const hidden = process.argv.includes('--hidden');
const webFolder = resolve(args[0]);
const seconds = Number(args[1] ?? 30);
const clockTicksPerSecond = 100;
const pageBytes = 4096;

// User and system time of the browser's processes (it and its descendants) in seconds, by process
// type (renderer, gpu-process, utility: the audio service among them; browser: the main process),
// and their resident memory in all, in bytes.
function chromiumUse(browserPid) {
  const processes = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, 'latin1').split(') ')[1].split(' ');
      const command = readFileSync(`/proc/${pid}/cmdline`, 'latin1');
      processes.push({ pid: Number(pid), parent: Number(fields[1]), command, seconds: (Number(fields[11]) + Number(fields[12])) / clockTicksPerSecond, resident: Number(fields[21]) * pageBytes });
    } catch {
      // the process ended meanwhile
    }
  }
  const ours = new Set([browserPid]);
  for (let grown = true; grown; ) {
    grown = false;
    for (const { pid, parent } of processes) {
      if (ours.has(parent) && !ours.has(pid)) grown = ours.add(pid);
    }
  }
  const seconds = {};
  let residentBytes = 0;
  for (const { pid, command, seconds: used, resident } of processes.filter(({ pid }) => ours.has(pid))) {
    const type = /--type=([a-z-]+)/.exec(command)?.[1] ?? 'browser';
    seconds[type] = (seconds[type] ?? 0) + used;
    residentBytes += resident;
  }
  return { seconds, residentBytes };
}

const metrics = async (page) => Object.fromEntries((await page.send('Performance.getMetrics')).metrics.map(({ name, value }) => [name, value]));

const server = await serveFolders({ '/': webFolder });
const page = await openPage();
try {
  await page.send('Performance.enable');
  await page.send('Page.navigate', { url: server.url });
  await page.waitFor('globalThis.retrace && retrace.drawnRetrace > 0', { what: 'the first frame' });
  const firstFrameMs = await page.evaluate('retrace.stats().firstFrameMs');
  await page.waitFor('globalThis.retrace && retrace.retraces > 140 && retrace.status.soundPlaying', { what: 'two seconds of the show' });
  if (busy) {
    await page.evaluate(`setInterval(() => {
      const start = performance.now();
      while (performance.now() - start < 200);
    }, 400)`);
  }
  if (hidden) {
    const other = await page.sendBrowser('Target.createTarget', { url: 'about:blank' });
    await page.sendBrowser('Target.activateTarget', { targetId: other.targetId });
    await page.waitFor("document.visibilityState === 'hidden'", { what: 'the page hidden' });
  }
  const before = await metrics(page);
  const { seconds: cpuBefore, residentBytes: residentBefore } = chromiumUse(page.browserPid);
  const retracesBefore = await page.evaluate('retrace.retraces');
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const after = await metrics(page);
  const { seconds: cpuAfter, residentBytes: residentAfter } = chromiumUse(page.browserPid);
  const retraces = (await page.evaluate('retrace.retraces')) - retracesBefore;
  const wall = after.Timestamp - before.Timestamp;
  const share = (name) => ((100 * (after[name] - before[name])) / wall).toFixed(2);
  console.log(`first frame drawn ${firstFrameMs.toFixed(0)} ms after the navigation began`);
  console.log(`${wall.toFixed(1)} s of the live page${hidden ? ' in a background tab' : ''}${busy ? ', kept busy half the time' : ''}, ${retraces} retraces (${(retraces / wall).toFixed(2)} a second):`);
  console.log(`  renderer main thread: tasks ${share('TaskDuration')} % of a core, of which script ${share('ScriptDuration')} %`);
  const used = Object.keys(cpuAfter).map((type) => [type, (100 * (cpuAfter[type] - (cpuBefore[type] ?? 0))) / wall]);
  const total = used.reduce((sum, [, percent]) => sum + percent, 0);
  console.log(`  Chromium's processes: ${total.toFixed(2)} % of a core (${used.map(([type, percent]) => `${type} ${percent.toFixed(2)}`).join(', ')})`);
  const sound = await page.evaluate('retrace.stats()');
  const gigabytes = (bytes) => (bytes / 1e9).toFixed(2);
  console.log(`  Chromium's resident memory: ${gigabytes(residentBefore)} GB at the start, ${gigabytes(residentAfter)} GB at the end`);
  console.log(`  sound: lead ${sound.leadMs} ms, the least queued ${sound.leastQueuedMs.toFixed(1)} ms, ${sound.gaps} gaps (${sound.gapMs.toFixed(1)} ms); base latency ${sound.baseLatencyMs} ms, output latency ${sound.outputLatencyMs} ms`);
} finally {
  await page.close();
  await server.close();
}
