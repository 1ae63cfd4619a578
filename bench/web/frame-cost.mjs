// The web build's cost per retrace in node, against the native recorder in the same run: one
// minute of the show with sound at 48 kHz, ended with Esc. The WebAssembly show runs as the page
// runs it, suspended until the next display frame of a 60 Hz display (one or two retraces), its
// sound and its screen (as RGBA) taken each time; and, for the cost of suspending, once more
// suspended at every retrace. Medians of five alternating rounds. Never a pass/fail gate.
// Usage: node bench/web/frame-cost.mjs WEB_FOLDER RETRACE_RECORD
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { pathToFileURL } from 'node:url';

const [webFolder, recorder] = process.argv.slice(2).map((path) => resolve(path));
const { Show } = await import(pathToFileURL(join(webFolder, 'show.js')));
const { Pacer } = await import(pathToFileURL(join(webFolder, 'pacing.js')));
const createModule = createRequire(import.meta.url)(join(webFolder, 'retrace.js'));
const show = await Show.load(createModule, { wasmBinary: readFileSync(join(webFolder, 'retrace.wasm')) });

const escAt = 4205;   // one minute of retraces
const rounds = 5;

// displayHz: the display frames the show is let on at; 0: suspended at every retrace.
async function webRound(displayHz) {
  const pacer = new Pacer(show.retraceRateHz());
  let seconds = 0;
  let leaving = false;
  const start = performance.now();
  await show.run(48000, (next) => {
    if (next >= escAt && !leaving) leaving = show.keyDown('Escape');
    show.takeSamples();
    show.screenRgba();
    if (displayHz === 0) return 1;
    for (;;) {
      seconds += 1 / displayHz;
      const { count } = pacer.due(next - 1, seconds);
      if (count > 0) return count;
    }
  });
  return { ms: performance.now() - start, retraces: show.retraces() };
}

function nativeRound(dir) {
  const start = performance.now();
  execFileSync(recorder, ['--keys', `${escAt}:esc`, '--wav', join(dir, 'show.wav'), '--rate', '48000']);
  return performance.now() - start;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const dir = mkdtempSync(join(tmpdir(), 'retrace-bench-'));
try {
  const paced = [];
  const everyRetrace = [];
  const native = [];
  let retraces = 0;
  for (let round = 0; round < rounds; ++round) {
    const result = await webRound(60);
    retraces = result.retraces;
    paced.push(result.ms);
    everyRetrace.push((await webRound(0)).ms);
    native.push(nativeRound(dir));
  }
  const perRetrace = (ms) => `${((1000 * ms) / retraces).toFixed(1)} us a retrace, ${((ms / retraces) * 70.086 / 10).toFixed(2)} % of a core at 70.086 Hz`;
  console.log(`${retraces} retraces with sound, median of ${rounds}:`);
  console.log(`  WebAssembly, as at 60 Hz      ${perRetrace(median(paced))}`);
  console.log(`  WebAssembly, every retrace    ${perRetrace(median(everyRetrace))}`);
  console.log(`  native recorder               ${perRetrace(median(native))}`);
  console.log(`  ratio to native               ${(median(paced) / median(native)).toFixed(2)} (every retrace ${(median(everyRetrace) / median(native)).toFixed(2)})`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
