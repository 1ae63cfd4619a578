// The live page's processor use in headless Chromium, by Chromium's own figures: the renderer's
// main-thread task time (DevTools Performance metrics) over 30 seconds of the show with sound,
// and the processor time of Chromium's processes (from /proc) over the same stretch. Headless
// Chromium draws in software; a browser with a graphics processor spends less on the picture.
// Never a pass/fail gate. Usage: node bench/web/page-cpu.mjs WEB_FOLDER [SECONDS]
import { readFileSync, readdirSync } from 'node:fs';
import { resolve } from 'node:path';

import { openPage } from '../../tests/web/chromium.mjs';
import { serveFolders } from '../../tests/web/server.mjs';

const webFolder = resolve(process.argv[2]);
const seconds = Number(process.argv[3] ?? 30);
const clockTicksPerSecond = 100;

// User and system time of the browser's processes (it and its descendants) in seconds, by process
// type (renderer, gpu-process, utility: the audio service among them; browser: the main process).
function chromiumSeconds(browserPid) {
  const processes = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, 'latin1').split(') ')[1].split(' ');
      const command = readFileSync(`/proc/${pid}/cmdline`, 'latin1');
      processes.push({ pid: Number(pid), parent: Number(fields[1]), command, seconds: (Number(fields[11]) + Number(fields[12])) / clockTicksPerSecond });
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
  for (const { pid, command, seconds: used } of processes.filter(({ pid }) => ours.has(pid))) {
    const type = /--type=([a-z-]+)/.exec(command)?.[1] ?? 'browser';
    seconds[type] = (seconds[type] ?? 0) + used;
  }
  return seconds;
}

const metrics = async (page) => Object.fromEntries((await page.send('Performance.getMetrics')).metrics.map(({ name, value }) => [name, value]));

const server = await serveFolders({ '/': webFolder });
const page = await openPage();
try {
  await page.send('Performance.enable');
  await page.send('Page.navigate', { url: server.url });
  await page.waitFor('globalThis.retrace && retrace.retraces > 140', { what: 'two seconds of the show' });
  const before = await metrics(page);
  const cpuBefore = chromiumSeconds(page.browserPid);
  const retracesBefore = await page.evaluate('retrace.retraces');
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const after = await metrics(page);
  const cpuAfter = chromiumSeconds(page.browserPid);
  const retraces = (await page.evaluate('retrace.retraces')) - retracesBefore;
  const wall = after.Timestamp - before.Timestamp;
  const share = (name) => ((100 * (after[name] - before[name])) / wall).toFixed(2);
  console.log(`${wall.toFixed(1)} s of the live page, ${retraces} retraces (${(retraces / wall).toFixed(2)} a second):`);
  console.log(`  renderer main thread: tasks ${share('TaskDuration')} % of a core, of which script ${share('ScriptDuration')} %`);
  const used = Object.keys(cpuAfter).map((type) => [type, (100 * (cpuAfter[type] - (cpuBefore[type] ?? 0))) / wall]);
  const total = used.reduce((sum, [, percent]) => sum + percent, 0);
  console.log(`  Chromium's processes: ${total.toFixed(2)} % of a core (${used.map(([type, percent]) => `${type} ${percent.toFixed(2)}`).join(', ')})`);
  console.log(`  sound: ${JSON.stringify(await page.evaluate('retrace.stats()'))}`);
} finally {
  await page.close();
  await server.close();
}
