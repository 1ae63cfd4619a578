// When the show's retraces are due while no sound paces it (before the first key or tap, or with
// the audio device suspended): the show's worker reads its clock every few milliseconds and lets
// the show run what has come due; how often it looks does not matter, only the clock does.
// Behind by more than a few retraces (a stalled machine), the count starts afresh from now
// instead of racing through what was missed.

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
