// The show's sound on the audio thread: one stream of samples, played in order with nothing
// skipped. Chunks queue up as they come; the stream starts (and, after running dry, starts again)
// once the queue holds the lead, so that a late chunk costs a gap of silence, counted, and never
// a lost sample. The stream's player tells whoever feeds it, every few render quanta, how far it
// has played: that is the clock the show keeps to.
const reportQuanta = 4;

class RetraceOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];        // {sample, samples}: the show's sample number of the first, Float32Array; in stream order
    this.offset = 0;         // samples of chunks[0] already played
    this.held = 0;           // samples queued, not yet played
    this.played = 0;         // samples played since the stream began
    this.startSamples = 0;   // the queue that starts the stream
    this.playing = false;
    this.ending = false;     // no more chunks come: play out what is queued
    this.gaps = 0;           // times the stream ran dry before its end
    this.gapFrames = 0;      // frames of silence those cost
    this.leastHeld = Infinity;   // the smallest queue seen while playing, at a report
    this.quanta = 0;
    this.feed = this.port;   // where chunks come from and reports go: the page, or a port it hands over
    this.capture = null;     // every sample played, for a test to read back: the show's number of the first, breaks in the numbering
    this.port.onmessage = ({ data }) => this.take(data, this.port);
  }

  take(data, from) {
    if (data.port) {
      this.feed = data.port;
      this.feed.onmessage = ({ data: message }) => this.take(message, this.feed);
    } else if (data.samples) {
      this.chunks.push({ sample: data.sample, samples: data.samples });
      this.held += data.samples.length;
      if (data.startSamples !== undefined) this.startSamples = data.startSamples;
      from.postMessage({ queued: this.held });
    } else if (data.end) {
      this.ending = true;
    } else if (data.capture !== undefined) {
      this.capture = data.capture ? { first: null, next: null, breaks: 0, pieces: [] } : null;
    } else if (data.readCapture) {
      const pieces = this.capture ? this.capture.pieces : [];
      const samples = new Float32Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
      pieces.reduce((at, piece) => (samples.set(piece, at), at + piece.length), 0);
      from.postMessage({ capture: { first: this.capture?.first ?? null, breaks: this.capture?.breaks ?? 0, samples } }, [samples.buffer]);
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    out.fill(0);
    if (!this.playing && this.held > 0 && (this.held >= this.startSamples || this.ending)) this.playing = true;
    let at = 0;
    while (this.playing && at < out.length && this.chunks.length > 0) {
      const { sample, samples: chunk } = this.chunks[0];
      const count = Math.min(out.length - at, chunk.length - this.offset);
      const piece = chunk.subarray(this.offset, this.offset + count);
      out.set(piece, at);
      if (this.capture) {
        const number = sample + this.offset;
        if (this.capture.first === null) this.capture.first = number;
        else if (number !== this.capture.next) this.capture.breaks += 1;   // samples the show made while silent
        this.capture.next = number + count;
        this.capture.pieces.push(piece.slice());
      }
      at += count;
      this.offset += count;
      this.held -= count;
      this.played += count;
      if (this.offset === chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    if (this.playing && at < out.length) {
      // Ran dry: the rest of this quantum is silence, and the stream waits for the lead again.
      this.playing = false;
      if (!this.ending) {
        this.gaps += 1;
        this.gapFrames += out.length - at;
      }
    } else if (!this.playing && this.played > 0 && !this.ending) {
      this.gapFrames += out.length;
    }
    if (this.playing && !this.ending) this.leastHeld = Math.min(this.leastHeld, this.held);
    if (++this.quanta % reportQuanta === 0) {
      this.feed.postMessage({
        clock: { frame: currentFrame + out.length, played: this.played, held: this.held, playing: this.playing },
        gaps: this.gaps,
        gapFrames: this.gapFrames,
        leastHeld: this.leastHeld === Infinity ? null : this.leastHeld,
      });
    }
    return true;
  }
}

registerProcessor('retrace-output', RetraceOutput);
