// The show's own thread: the WebAssembly show, its chip and its keys run here, off the page, so
// that a page in the background (whose timers a browser slows to once a second or less, and
// whose display frames stop) never starves the sound. The worklet's reports are the clock: the
// show runs whenever the sound queued ahead of what is playing falls under the lead, and a
// retrace's screen is kept until the sound of its time plays, for the page to draw. Without
// sound (no worklet, or a context not yet started) the worker's own clock paces the show.
importScripts('retrace.js');

const timerMs = 4;
const staleClockMs = 250;       // a worklet silent this long has stopped: the context was suspended
const largestCarryMs = 50;      // the played count is carried on by the worker's clock at most this far
const statusEveryMs = 40;
const screensKept = 16;

const inbox = [];
onmessage = ({ data }) => inbox.push(data);

(async () => {
  const { Show } = await import('./show.js');
  const { Pacer } = await import('./pacing.js');
  const { toFloats } = await import('./sound.js');
  const show = await Show.load(globalThis.createRetraceModule);

  let rateHz = 48000;
  let leadSamples = 2400;
  let sound = null;           // the port to the worklet
  let clock = null;           // the worklet's last report, and when it came
  let posted = 0;             // samples sent to the worklet
  let samplesMade = 0;
  let wake = null;
  let source = null;          // what paces the show: 'sound' or 'timer'
  let pageVisible = true;
  let screens = [];           // {retrace, sample, rgba}: screens not yet drawn, by the stream sample they show at
  let ended = false;
  let soundFigures = {};
  let lastStatus = { at: 0, keys: -1, playing: -1 };
  const pacer = new Pacer(show.retraceRateHz());

  const clockFresh = () => clock !== null && performance.now() - clock.at < staleClockMs;
  // The stream sample playing now, by the worklet's last report carried on by the worker's clock.
  const playedNow = () => clock.played + (clock.playing ? (Math.min(performance.now() - clock.at, largestCarryMs) / 1000) * rateHz : 0);

  function pacing() {
    const next = sound && clockFresh() ? 'sound' : 'timer';
    if (next !== source) {
      source = next;
      if (source === 'timer') pacer.anchor(show.retraces(), performance.now() / 1000);
    }
    return source;
  }

  // How many retraces may pass now.
  function dueCount() {
    if (pacing() === 'sound') return posted - playedNow() < leadSamples ? 1 : 0;
    return pacer.due(show.retraces(), performance.now() / 1000).count;
  }

  function pump() {
    if (wake !== null) {
      const count = dueCount();
      if (count > 0) {
        const resolve = wake;
        wake = null;
        resolve(count);
      }
    }
    postStatus(false);
  }

  function snapshot(retrace) {
    const rgba = show.screenRgba().slice();
    screens.push({ retrace, sample: posted, rgba });
    if (screens.length > screensKept) screens.shift();
  }

  // The show waits for retrace `next`: its sound goes to the worklet, its screen is kept.
  function frame(next) {
    passSound();
    if (pageVisible) snapshot(next);
    const count = dueCount();
    if (count > 0) return count;
    return new Promise((resolve) => {
      wake = resolve;
    });
  }

  function passSound() {
    const samples = show.takeSamples();
    if (samples.length > 0 && pacing() === 'sound') {
      const floats = toFloats(samples);
      sound.postMessage({ samples: floats, sample: samplesMade, startSamples: leadSamples }, [floats.buffer]);
      posted += samples.length;
    }
    samplesMade += samples.length;
  }

  // The screen to draw now: the latest whose sound has reached the speaker.
  function screenNow(latencySamples) {
    if (screens.length === 0) snapshot(show.retraces() + 1);   // the show waits for that retrace, its screen ready
    let pick = screens.length - 1;
    if (source === 'sound' && clockFresh()) {
      const heard = playedNow() - latencySamples;
      while (pick >= 0 && screens[pick].sample > heard) --pick;
    }
    if (pick < 0) return null;
    const chosen = screens[pick];
    screens = screens.slice(pick + 1);
    return chosen;
  }

  function status() {
    return {
      retraces: show.retraces(),
      selection: show.selection(),
      playingEntry: show.playingEntry(),
      keysLogged: show.keysLogged,
      clock: source,
      leadMs: (1000 * leadSamples) / rateHz,
      ...soundFigures,
    };
  }

  function postStatus(force) {
    const now = performance.now();
    const keysChanged = show.keysLogged !== lastStatus.keys;
    const playingChanged = show.playingEntry() !== lastStatus.playing;
    if (!force && !keysChanged && !playingChanged && now - lastStatus.at < statusEveryMs) return;
    lastStatus = { at: now, keys: show.keysLogged, playing: show.playingEntry() };
    postMessage({ status: status(), keyLog: keysChanged || force ? show.keyLog : undefined });
  }

  function fromWorklet({ data }) {
    if (data.clock) {
      clock = { ...data.clock, at: performance.now() };
      const ms = (samples) => (1000 * samples) / rateHz;
      soundFigures = {
        gaps: data.gaps,
        gapMs: ms(data.gapFrames),
        queuedMs: ms(data.clock.held),
        leastQueuedMs: data.leastHeld === null ? null : ms(data.leastHeld),
        soundPlaying: data.clock.playing,
      };
      pump();
    } else if (data.capture) {
      postMessage({ capture: data.capture }, [data.capture.samples.buffer]);
    }
  }

  function take(message) {
    if (message.start) {
      ({ rateHz, leadSamples } = message.start);
      sound = message.start.sound ?? null;
      if (sound) sound.onmessage = fromWorklet;
      postMessage({
        ready: { knownCodes: show.knownCodes(), titles: show.titles(), screen: { width: show.screenWidth, height: show.screenHeight } },
      });
      show.run(rateHz, frame).then(() => {
        ended = true;
        passSound();
        sound?.postMessage({ end: true });
        postStatus(true);
        postMessage({ ended: { printed: show.printed(), queuedMs: clock ? (1000 * (posted - playedNow())) / rateHz : 0 } });
      });
      const timer = setInterval(() => {
        if (ended) clearInterval(timer);
        else if (source !== 'sound') pump();
      }, timerMs);
    } else if (message.key) {
      const { code, down, modifiers } = message.key;
      if (down) show.keyDown(code, modifiers);
      else show.keyUp(code);
    } else if (message.releaseKeys) {
      show.releaseKeys();
    } else if (message.tap) {
      show.tap(message.tap.x, message.tap.y);
    } else if (message.step) {
      show.press(message.step > 0 ? 'ArrowDown' : 'ArrowUp');
      show.press('Enter');
    } else if (message.visible !== undefined) {
      pageVisible = message.visible;
      if (!pageVisible) screens = [];
    } else if (message.screen) {
      const chosen = ended ? null : screenNow(message.screen.latencySamples);
      if (chosen) postMessage({ screen: { retrace: chosen.retrace, rgba: chosen.rgba } }, [chosen.rgba.buffer]);
      else postMessage({ screen: null });
    } else if (message.capture !== undefined || message.readCapture) {
      sound?.postMessage(message);
    }
    postStatus(false);
  }

  onmessage = ({ data }) => take(data);
  for (const message of inbox.splice(0)) take(message);
})();
