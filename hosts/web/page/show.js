// The show's WebAssembly module as the page and the tests use it: run it, hand it keys, read its
// screen and its sound. Nothing here knows of a canvas, a clock or an audio device.

// The latest key events a show keeps for a look from the console or a test; older ones are let go.
export const keyLogLength = 256;
export const menuEntryCount = 9;

// Calls call(address) with the text in the module's memory. Not through ccall: while the show is
// suspended, ccall takes any call for one that suspends, and answers with a promise.
function withString(module, text, call) {
  const top = module.stackSave();
  try {
    const size = text.length * 4 + 1;
    const at = module.stackAlloc(size);
    module.stringToUTF8(text, at, size);
    return call(at);
  } finally {
    module.stackRestore(top);
  }
}

export class Show {
  // createModule: the factory that retrace.js defines; options go to it (wasmBinary, locateFile).
  static async load(createModule, options = {}) {
    return new Show(await createModule(options));
  }

  constructor(module) {
    this.module = module;
    // The screen's size and the DAC's, as the module holds them.
    this.screenWidth = module._retraceScreenWidth();
    this.screenHeight = module._retraceScreenHeight();
    this.pixelCount = this.screenWidth * this.screenHeight;
    this.dacBytes = module._retraceDacBytes();
    // The latest keys that reached the show (at most keyLogLength): the retrace each arrived at,
    // its code, pressed or released; keysLogged counts all of them.
    this.keyLog = [];
    this.keysLogged = 0;
  }

  // Runs the show to its sign-off with sound at rateHz. frame(next) is called whenever the show
  // waits for retrace `next`, with the screen as that retrace shows it; it returns (or resolves
  // to) how many retraces may pass before it is called again. Resolves when the show has ended.
  run(rateHz, frame) {
    this.module.retraceFrame = frame;
    return this.module.ccall('retraceRun', 'number', ['number'], [rateHz], { async: true }).then((status) => {
      if (status !== 0) throw new Error('a show is already running in this module');
    });
  }

  // A key by its KeyboardEvent.code; returns whether the PC keyboard has it.
  keyDown(code, { shift = false, control = false, alt = false, capsLock = false } = {}) {
    const held = [shift, control, alt, capsLock].map(Number);
    const known = withString(this.module, code, (at) => this.module._retraceKeyDown(at, ...held)) !== 0;
    if (known) this.logKey(code, true);
    return known;
  }

  keyUp(code) {
    const known = withString(this.module, code, (at) => this.module._retraceKeyUp(at)) !== 0;
    if (known) this.logKey(code, false);
    return known;
  }

  logKey(code, down) {
    if (this.keyLog.length === keyLogLength) this.keyLog.shift();
    this.keyLog.push({ retrace: this.retraces() + 1, code, down });
    this.keysLogged += 1;
  }

  // A key pressed and let go before the coming retrace, as a keystroke the BIOS queues.
  press(code) {
    this.keyDown(code);
    this.keyUp(code);
  }

  // Moves the highlight to menu line k and plays it, as Up or Down to it and then Enter would.
  choose(k) {
    if (!(k >= 0 && k < menuEntryCount)) return false;
    const selection = this.selection();
    for (let line = selection; line !== k; line += Math.sign(k - selection)) this.press(k > selection ? 'ArrowDown' : 'ArrowUp');
    this.press('Enter');
    return true;
  }

  // A tap at (x, y) in the show's pixels: a tap on a menu line chooses it. Returns the line or -1.
  tap(x, y) {
    const line = this.module._retraceMenuLineAt(x, y);
    if (line >= 0) this.choose(line);
    return line;
  }

  // The highlighted menu line, and the one whose tune plays.
  selection() {
    return this.module._retraceSelection();
  }

  playingEntry() {
    return this.module._retracePlayingEntry();
  }

  // The menu's titles, in menu order.
  titles() {
    return Array.from({ length: menuEntryCount }, (_, k) => this.module.UTF8ToString(this.module._retraceMenuTitle(k)));
  }

  // The browser key codes that are the PC keyboard's.
  knownCodes() {
    return this.module.UTF8ToString(this.module._retraceKnownCodes()).split(' ');
  }

  // The page lost the keyboard: no key stays held.
  releaseKeys() {
    this.module._retraceReleaseKeys();
  }

  // About 70.086: the show's clock.
  retraceRateHz() {
    return this.module._retraceRateHz();
  }

  // Retraces the show has seen.
  retraces() {
    return this.module._retraceRetraces();
  }

  textMode() {
    return this.module._retraceInTextMode() !== 0;
  }

  // The screen through the DAC as RGBA; a view that is valid until the module runs again.
  screenRgba() {
    const at = this.module._retraceScreenRgba();
    return new Uint8ClampedArray(this.module.HEAPU8.buffer, at, this.pixelCount * 4);
  }

  // What the machine holds, as the recorder dumps it: the visible pixel bytes, then the DAC's.
  screenDump() {
    const { pixelCount, dacBytes } = this;
    const dump = new Uint8Array(pixelCount + dacBytes);
    dump.set(this.module.HEAPU8.subarray(this.module._retraceFrameBuffer(), this.module._retraceFrameBuffer() + pixelCount));
    dump.set(this.module.HEAPU8.subarray(this.module._retraceDac(), this.module._retraceDac() + dacBytes), pixelCount);
    return dump;
  }

  // The sound made since the last call: 16-bit samples at the run's rate.
  takeSamples() {
    const count = this.module._retraceSampleCount();
    const at = this.module._retraceSamples();
    const samples = new Int16Array(this.module.HEAPU8.buffer, at, count).slice();
    this.module._retraceTakeSamples();
    return samples;
  }

  // What the show printed: the sign-off, once it has ended.
  printed() {
    return this.module.UTF8ToString(this.module._retracePrinted());
  }
}
