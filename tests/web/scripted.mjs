// A scripted run of the show as fast as it goes, for node and for the browser alike: keys at their
// retraces (as a Show's key log records them), screens taken at theirs, the sound taken at least
// every second or so, as the page takes it every frame.
export async function runScripted(show, { keyLog, screenRetraces = [], rateHz = 48000 }) {
  const events = new Map();
  const at = (retrace) => events.get(retrace) ?? events.set(retrace, []).get(retrace);
  for (const { retrace, code, down } of keyLog) at(retrace).push(() => (down ? show.keyDown(code) : show.keyUp(code)));
  const screens = new Map();
  for (const retrace of screenRetraces) at(retrace).push(() => screens.set(retrace, show.screenDump()));
  const eventRetraces = [...events.keys()].sort((a, b) => a - b);
  const chunks = [];
  await show.run(rateHz, (next) => {
    for (const event of events.get(next) ?? []) event();
    chunks.push(show.takeSamples());
    const coming = eventRetraces.find((retrace) => retrace > next);
    return Math.min(coming === undefined ? Infinity : coming - next, 70);
  });
  chunks.push(show.takeSamples());
  return { chunks, screens };
}

export function joinChunks(chunks) {
  const samples = new Int16Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
  chunks.reduce((offset, chunk) => (samples.set(chunk, offset), offset + chunk.length), 0);
  return samples;
}
