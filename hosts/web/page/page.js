// The page around the show: the canvas, the keys and touches, the sound device and the controls.
// The show itself runs in a worker (show-worker.js), paced by the sound it keeps queued ahead of
// the speaker, so that it goes on in a background tab; the page draws the screen whose sound
// plays now, whenever the browser gives it a display frame.
import { gesture } from './touch.js';
import { feedPort, openSound } from './sound.js';

// The screen's size in pixels, as the show's module says once it is ready.
let screenWidth = 0;
let screenHeight = 0;
// How far the sound is queued ahead of the speaker: under it the show runs a retrace more.
const soundLeadSeconds = 0.08;

// Kept for offline use after the first visit (a page served from the disk has no service worker).
navigator.serviceWorker?.register(new URL('sw.js', import.meta.url)).catch(() => {});

const stage = document.getElementById('stage');
const canvas = document.getElementById('screen');
const textScreen = document.getElementById('text-screen');
const soundNote = document.getElementById('sound-note');
const readout = document.getElementById('readout');
const fullscreenButton = document.getElementById('fullscreen');
const picture = canvas.getContext('2d', { alpha: false });
const showFigures = new URLSearchParams(location.search).has('figures');

const AudioContextClass = globalThis.AudioContext ?? globalThis.webkitAudioContext;
const context = AudioContextClass ? new AudioContextClass({ latencyHint: 'interactive' }) : null;
const node = context ? await openSound(context, new URL('worklet.js', import.meta.url)).catch(() => null) : null;
const rateHz = context ? context.sampleRate : 48000;
const worker = new Worker(new URL('show-worker.js', import.meta.url));

let knownCodes = new Set();
let titles = [];
let status = { retraces: 0, selection: 0, playingEntry: 0, keysLogged: 0 };
let keyLog = [];
let ended = false;
let drawnRetrace = 0;
let firstFrameMs = null;   // when the first screen was drawn, after the navigation began
let screenAsked = false;
let capturing = false;   // a test reads the worklet's sound back: the device stays open
const captureWaiters = [];

function soundRunning() {
  return node !== null && context.state === 'running';
}

let image = null;
function draw({ retrace, rgba }) {
  image.data.set(rgba);
  picture.putImageData(image, 0, 0);
  drawnRetrace = retrace;
  firstFrameMs ??= performance.now();
  if (canvas.hidden) {
    textScreen.hidden = true;
    canvas.hidden = false;
  }
}

function latencySamples() {
  return context ? (context.outputLatency || context.baseLatency || 0) * rateHz : 0;
}

function frameLoop() {
  if (ended) return;
  requestAnimationFrame(frameLoop);
  if (!screenAsked && !document.hidden) {
    screenAsked = true;
    worker.postMessage({ screen: { latencySamples: latencySamples() } });
  }
}

worker.onmessage = ({ data }) => {
  if (data.ready) {
    knownCodes = new Set(data.ready.knownCodes);
    titles = data.ready.titles;
    ({ width: screenWidth, height: screenHeight } = data.ready.screen);
    canvas.width = screenWidth;
    canvas.height = screenHeight;
    image = picture.createImageData(screenWidth, screenHeight);
  } else if (data.status) {
    status = data.status;
    if (data.keyLog) keyLog = data.keyLog;
    showMediaTitle();
    showReadout();
  } else if (data.screen !== undefined) {
    screenAsked = false;
    if (data.screen && !ended) draw(data.screen);
  } else if (data.ended) {
    end(data.ended);
  } else if (data.capture) {
    captureWaiters.splice(0).forEach((resolve) => resolve(data.capture));
  }
};

function end({ printed, queuedMs }) {
  ended = true;
  canvas.hidden = true;
  textScreen.textContent = printed;
  textScreen.hidden = false;
  showSoundNote();
  if ('mediaSession' in navigator) navigator.mediaSession.playbackState = 'none';
  // The closing sound plays out, then the audio device and the worker are let go.
  setTimeout(() => {
    if (capturing) return;
    context?.close().catch(() => {});
    worker.terminate();
  }, Math.max(0, queuedMs) + 500);
}

function send(code, down, modifiers = {}) {
  worker.postMessage({ key: { code, down, modifiers } });
}

function press(code) {
  send(code, true);
  send(code, false);
}

// Sound may start only from an event that carries the user's activation: on a touch screen
// that is the lifting of the finger, not its landing.
function startSound() {
  if (context && context.state !== 'running' && !ended) context.resume().catch(() => {});
}

function showSoundNote() {
  soundNote.hidden = soundRunning() || ended || node === null;
  if ('mediaSession' in navigator && !ended) navigator.mediaSession.playbackState = soundRunning() ? 'playing' : 'paused';
}

// Gaps in the sound are counted and shown; with ?figures in the address, the lead as well.
function showReadout() {
  const parts = [];
  if (status.gaps > 0) parts.push(`sound gaps ${status.gaps} (${status.gapMs.toFixed(0)} ms)`);
  if (showFigures && status.leastQueuedMs != null) parts.push(`lead ${status.queuedMs.toFixed(0)} ms, least ${status.leastQueuedMs.toFixed(0)} ms`);
  readout.textContent = parts.join(' · ');
  readout.hidden = parts.length === 0;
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
  const known = knownCodes.has(event.code);
  // The browser's own repeat is ignored: the keyboard's typematic is made in the show's time.
  if (known && !event.repeat) send(event.code, true, modifiers(event));
  // Ctrl and Meta combinations stay the browser's (reload, close, copy ...).
  if (known && !event.ctrlKey && !event.metaKey) event.preventDefault();
});
window.addEventListener('keyup', (event) => {
  if (!knownCodes.has(event.code)) return;
  send(event.code, false);
  if (!event.ctrlKey && !event.metaKey) event.preventDefault();
});
window.addEventListener('blur', () => worker.postMessage({ releaseKeys: true }));
document.addEventListener('visibilitychange', () => {
  if (document.hidden) worker.postMessage({ releaseKeys: true });
  worker.postMessage({ visible: !document.hidden });
});
for (const type of ['pointerup', 'click', 'touchend']) window.addEventListener(type, startSound);

// A tap on a menu line plays it; a swipe up or down moves the highlight a line.
const strokes = new Map();
canvas.addEventListener('pointerdown', (event) => {
  strokes.set(event.pointerId, { x: event.clientX, y: event.clientY });
  canvas.setPointerCapture?.(event.pointerId);   // a swipe that leaves the screen still ends here
});
canvas.addEventListener('pointercancel', (event) => strokes.delete(event.pointerId));
canvas.addEventListener('pointerup', (event) => {
  const start = strokes.get(event.pointerId);
  strokes.delete(event.pointerId);
  if (!start || ended) return;
  const what = gesture(start, { x: event.clientX, y: event.clientY }, canvas.getBoundingClientRect(), screenWidth, screenHeight);
  if (what?.tap) worker.postMessage({ tap: what.tap });
  else if (what?.swipe) press(what.swipe === 'up' ? 'ArrowUp' : 'ArrowDown');
});

// A control acts when the pointer that landed on it lifts there: a tap straight after a swipe
// gives no click in every browser, and a swipe that ends on a control is not a press of it.
function onPress(button, act) {
  let down = null;
  button.addEventListener('pointerdown', (event) => {
    down = event.pointerId;
  });
  button.addEventListener('pointerup', (event) => {
    if (event.pointerId !== down) return;
    down = null;
    button.blur();   // Enter and Space are the show's keys, not the button's
    act();
  });
  button.addEventListener('pointercancel', () => {
    down = null;
  });
}
for (const button of document.querySelectorAll('#controls button[data-code]')) onPress(button, () => press(button.dataset.code));
onPress(fullscreenButton, toggleFullscreen);
if (context) context.addEventListener('statechange', showSoundNote);

// The tune that plays, by its title, in the system's media controls; next and previous track
// move through the menu and play, as Down or Up and then Enter do.
let mediaTitleShown = -1;
function showMediaTitle() {
  if (!('mediaSession' in navigator) || titles.length === 0 || ended || status.playingEntry === mediaTitleShown) return;
  mediaTitleShown = status.playingEntry;
  navigator.mediaSession.metadata = new MediaMetadata({
    title: titles[status.playingEntry],
    artist: 'Retrace',
    album: 'Retrace FM Disk',
    artwork: [192, 512].map((size) => ({ src: new URL(`icon-${size}.png`, location.href).href, sizes: `${size}x${size}`, type: 'image/png' })),
  });
}
if ('mediaSession' in navigator) {
  const actions = {
    nexttrack: () => worker.postMessage({ step: 1 }),
    previoustrack: () => worker.postMessage({ step: -1 }),
    play: startSound,
    pause: () => context?.suspend().catch(() => {}),
  };
  for (const [action, handler] of Object.entries(actions)) {
    try {
      navigator.mediaSession.setActionHandler(action, handler);
    } catch {
      // an action this browser does not know
    }
  }
}

const feed = node ? feedPort(node) : null;
worker.postMessage({ start: { rateHz, leadSamples: Math.round(soundLeadSeconds * rateHz), sound: feed } }, feed ? [feed] : []);
requestAnimationFrame(frameLoop);
showSoundNote();

// What the page is doing, for a look from the console or a test.
globalThis.retrace = {
  get ended() { return ended; },
  get drawnRetrace() { return drawnRetrace; },
  get retraces() { return status.retraces; },
  get keyLog() { return keyLog; },
  get status() { return status; },
  get titles() { return titles; },
  soundRunning,
  // Every sample the worklet plays from now on is kept; read() gives them, with the stream sample the first one was.
  capture(on) {
    capturing = on;
    worker.postMessage({ capture: on });
  },
  readCapture() {
    return new Promise((resolve) => {
      captureWaiters.push(resolve);
      worker.postMessage({ readCapture: true });
    });
  },
  stats() {
    return {
      ...status,
      rateHz,
      firstFrameMs,
      baseLatencyMs: context ? (context.baseLatency ?? 0) * 1000 : 0,
      outputLatencyMs: context ? (context.outputLatency ?? 0) * 1000 : 0,
    };
  },
};
