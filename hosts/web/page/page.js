// The page around the show: the canvas, the keys, the sound and the clock that paces them.
// The show's sound plays a fixed lead after the show makes it, on the audio context's clock,
// and the show's retraces follow that clock too, so picture and sound never drift apart.
import { Pacer } from './pacing.js';
import { Show, screenHeight, screenWidth } from './show.js';
import { openSound } from './sound.js';

const soundLeadSeconds = 0.045;
// The page's clock reads the audio context's time, which moves in steps of an audio buffer,
// carried on by the page's own clock between steps for at most this long.
const largestClockCarrySeconds = 0.1;

const stage = document.getElementById('stage');
const canvas = document.getElementById('screen');
const textScreen = document.getElementById('text-screen');
const soundNote = document.getElementById('sound-note');
const fullscreenButton = document.getElementById('fullscreen');
const picture = canvas.getContext('2d', { alpha: false });
canvas.width = screenWidth;
canvas.height = screenHeight;

const show = await Show.load(globalThis.createRetraceModule);
const pacer = new Pacer(show.retraceRateHz());
const AudioContextClass = globalThis.AudioContext ?? globalThis.webkitAudioContext;
const context = AudioContextClass ? new AudioContextClass({ latencyHint: 'interactive' }) : null;
const sound = context ? await openSound(context, new URL('worklet.js', import.meta.url)).catch(() => null) : null;
const rateHz = context ? context.sampleRate : 48000;

// Which clock paces the show, and where the sound's samples land on the context's frames.
let clockSource = null;
let contextReading = { time: -1, at: 0 };
let soundOrigin = null;   // {sample, frame}: stream sample `sample` plays at context frame `frame`
let samplesMade = 0;
let ended = false;

function soundRunning() {
  return sound !== null && context.state === 'running';
}

function clockSeconds() {
  const now = performance.now() / 1000;
  if (!soundRunning()) return now;
  if (context.currentTime !== contextReading.time) contextReading = { time: context.currentTime, at: now };
  return contextReading.time + Math.min(now - contextReading.at, largestClockCarrySeconds);
}

// The retrace after `done` is due at `seconds`: its sound plays the lead later.
function anchorSound(seconds) {
  const retraceSamples = rateHz / show.retraceRateHz();
  soundOrigin = { sample: samplesMade, frame: Math.round((seconds + soundLeadSeconds) * rateHz - retraceSamples) };
}

const image = picture.createImageData(screenWidth, screenHeight);
function draw() {
  image.data.set(show.screenRgba());
  picture.putImageData(image, 0, 0);
}

// The context frame after the last sample sent: when the sound has played out.
let soundEndFrame = 0;
function passSound() {
  const samples = show.takeSamples();
  if (soundRunning() && soundOrigin !== null && samples.length > 0) {
    const frame = soundOrigin.frame + (samplesMade - soundOrigin.sample);
    sound.post(frame, samples);
    soundEndFrame = frame + samples.length;
  }
  samplesMade += samples.length;
}

// The show waits for retrace `next` with its screen ready: show it, pass the sound on, and let
// the show go on when the clock says so.
let wake = null;
let drawnRetrace = 0;
function frame(next) {
  draw();
  drawnRetrace = next;
  passSound();
  return new Promise((resolve) => {
    wake = resolve;
  });
}

function tick() {
  if (ended) return;
  requestAnimationFrame(tick);
  if (wake === null) return;
  const source = soundRunning() ? 'sound' : 'page';
  const seconds = clockSeconds();
  const done = show.retraces();
  if (source !== clockSource) {
    clockSource = source;
    pacer.anchor(done, seconds);
    if (source === 'sound') anchorSound(seconds);
  }
  const { count, anchored } = pacer.due(done, seconds);
  if (anchored && source === 'sound') anchorSound(seconds);
  if (count > 0) {
    const resolve = wake;
    wake = null;
    resolve(count);
  }
}

function startSound() {
  if (context && context.state !== 'running') context.resume().catch(() => {});
}

function showSoundNote() {
  soundNote.hidden = soundRunning() || ended || sound === null;
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else stage.requestFullscreen?.().catch(() => {});
}

function modifiers(event) {
  return {
    shift: event.shiftKey,
    control: event.ctrlKey,
    alt: event.altKey,
    capsLock: event.getModifierState?.('CapsLock') ?? false,
  };
}

window.addEventListener('keydown', (event) => {
  startSound();
  if (event.code === 'F11' || (event.altKey && event.code === 'Enter')) {
    event.preventDefault();
    if (!event.repeat) toggleFullscreen();
    return;
  }
  // The browser's own repeat is ignored: the keyboard's typematic is made in the show's time.
  const known = event.repeat || show.keyDown(event.code, modifiers(event));
  // Ctrl and Meta combinations stay the browser's (reload, close, copy ...).
  if (known && !event.ctrlKey && !event.metaKey) event.preventDefault();
});
window.addEventListener('keyup', (event) => {
  if (show.keyUp(event.code) && !event.ctrlKey && !event.metaKey) event.preventDefault();
});
window.addEventListener('blur', () => show.releaseKeys());
document.addEventListener('visibilitychange', () => {
  if (document.hidden) show.releaseKeys();
});
window.addEventListener('pointerdown', startSound);
fullscreenButton.addEventListener('click', () => {
  fullscreenButton.blur();   // Enter and Space are the show's keys, not the button's
  toggleFullscreen();
});
if (context) context.addEventListener('statechange', showSoundNote);

textScreen.hidden = true;
canvas.hidden = false;
requestAnimationFrame(tick);
showSoundNote();
show.run(rateHz, frame).then(() => {
  ended = true;
  passSound();
  canvas.hidden = true;
  textScreen.textContent = show.printed();
  textScreen.hidden = false;
  showSoundNote();
  // The closing sound plays out, then the audio device is let go.
  if (context) {
    const playingSeconds = Math.max(0, soundEndFrame / rateHz - context.currentTime);
    setTimeout(() => context.close().catch(() => {}), (playingSeconds + 0.5) * 1000);
  }
});

// What the page is doing, for a look from the console or a test.
globalThis.retrace = {
  show,
  get ended() { return ended; },
  get drawnRetrace() { return drawnRetrace; },
  soundRunning,
  stats() {
    return {
      retraces: show.retraces(),
      rateHz,
      clock: clockSource,
      leadMs: soundLeadSeconds * 1000,
      baseLatencyMs: context ? (context.baseLatency ?? 0) * 1000 : 0,
      outputLatencyMs: context ? (context.outputLatency ?? 0) * 1000 : 0,
      ...(sound ? sound.stats() : {}),
    };
  },
};
