// The show's sound on the audio thread. The page sends chunks of samples, each with the context
// frame its first sample is to play at; they are copied out as those frames come round, and a
// frame that no chunk covers is silence. Every chunk is acknowledged with the samples held so far
// and how far ahead of its frame it arrived.
class RetraceOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];   // {frame, samples}, in the order they play
    this.held = 0;
    this.port.onmessage = ({ data }) => {
      this.chunks.push(data);
      this.held += data.samples.length;
      this.port.postMessage({ held: this.held, aheadFrames: data.frame - currentFrame });
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const start = currentFrame;
    const end = start + out.length;
    out.fill(0);
    while (this.chunks.length > 0 && this.chunks[0].frame + this.chunks[0].samples.length <= start) this.chunks.shift();
    for (const chunk of this.chunks) {
      if (chunk.frame >= end) break;
      const from = Math.max(start, chunk.frame);
      const to = Math.min(end, chunk.frame + chunk.samples.length);
      out.set(chunk.samples.subarray(from - chunk.frame, to - chunk.frame), from - start);
    }
    return true;
  }
}

registerProcessor('retrace-output', RetraceOutput);
