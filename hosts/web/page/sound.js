// The show's sound into an AudioContext, live or offline: a worklet node (worklet.js) that plays
// each chunk at the context frame it is meant for, so the sound keeps to the context's clock.

const pcmScale = 32768;

export async function openSound(context, workletUrl) {
  await context.audioWorklet.addModule(workletUrl);
  return new SoundOut(context);
}

export class SoundOut {
  constructor(context) {
    this.context = context;
    this.node = new AudioWorkletNode(context, 'retrace-output', {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [1],   // mono, as the card is; the context spreads it over the speakers
    });
    this.node.connect(context.destination);
    this.posted = 0;
    this.held = 0;
    this.waiting = [];
    // How far ahead of their frames the chunks arrived, and how many arrived too late to play whole.
    this.chunks = 0;
    this.late = 0;
    this.aheadSum = 0;
    this.aheadMin = Infinity;
    this.node.port.onmessage = ({ data }) => {
      this.held = data.held;
      this.chunks += 1;
      this.aheadSum += data.aheadFrames;
      this.aheadMin = Math.min(this.aheadMin, data.aheadFrames);
      if (data.aheadFrames < 0) this.late += 1;
      this.waiting = this.waiting.filter((waiter) => (this.held >= waiter.count ? (waiter.resolve(), false) : true));
    };
  }

  // Queues 16-bit samples to play from context frame `frame` on.
  post(frame, samples) {
    const floats = new Float32Array(samples.length);
    for (let i = 0; i < samples.length; ++i) floats[i] = samples[i] / pcmScale;
    this.posted += samples.length;
    this.node.port.postMessage({ frame, samples: floats }, [floats.buffer]);
  }

  // Resolves once the worklet holds every sample posted so far.
  whenHeld() {
    if (this.held >= this.posted) return Promise.resolve();
    return new Promise((resolve) => this.waiting.push({ count: this.posted, resolve }));
  }

  // Arrival figures in milliseconds of the context's clock.
  stats() {
    const ms = (frames) => (1000 * frames) / this.context.sampleRate;
    return {
      chunks: this.chunks,
      late: this.late,
      aheadMeanMs: this.chunks > 0 ? ms(this.aheadSum / this.chunks) : 0,
      aheadMinMs: this.chunks > 0 ? ms(this.aheadMin) : 0,
    };
  }
}

// A rendered channel back as 16-bit samples.
export function toPcm16(floats) {
  const samples = new Int16Array(floats.length);
  for (let i = 0; i < floats.length; ++i) samples[i] = Math.max(-pcmScale, Math.min(pcmScale - 1, Math.round(floats[i] * pcmScale)));
  return samples;
}
