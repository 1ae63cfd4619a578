// When the show's retraces are due. The page reads its clock at every display frame (the audio
// context's once the sound runs, its own before) and lets the show run what has come due; the
// display's own rate does not matter: a retrace it has no frame for is simply not drawn.
// Behind by more than a few retraces (a tab in the background, a stalled machine), the count
// starts afresh from now instead of racing through what was missed.

export const largestCatchUp = 5;

export class Pacer {
  constructor(retraceRateHz) {
    this.rateHz = retraceRateHz;
    this.origin = null;
  }

  // From now on the show's next retrace (after `done`) is due at `seconds`, the rest at the rate after it.
  anchor(done, seconds) {
    this.origin = { retrace: done + 1, seconds };
  }

  // How many retraces are due at `seconds` when the show has run `done`. `anchored` says the
  // count started afresh (the first call, or after falling behind).
  due(done, seconds) {
    let anchored = false;
    if (this.origin === null) {
      this.anchor(done, seconds);
      anchored = true;
    }
    let count = this.origin.retrace + Math.floor((seconds - this.origin.seconds) * this.rateHz) - done;
    if (count > largestCatchUp) {
      this.anchor(done, seconds);
      anchored = true;
      count = 1;
    }
    return { count: Math.max(count, 0), anchored };
  }
}
