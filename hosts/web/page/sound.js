// The show's sound into an AudioContext: a worklet node (worklet.js) that plays one stream of
// samples in order. Whoever makes the samples feeds the node through a port of its own (the
// show's worker), so the sound never waits on the page.

const pcmScale = 32768;

export async function openSound(context, workletUrl) {
  await context.audioWorklet.addModule(workletUrl);
  const node = new AudioWorkletNode(context, 'retrace-output', {
    numberOfInputs: 0,
    numberOfOutputs: 1,
    outputChannelCount: [1],   // mono, as the card is; the context spreads it over the speakers
  });
  node.connect(context.destination);
  return node;
}

// Hands the node's feed to a new port, which is returned: chunks go in through it and the
// node's reports come out of it.
export function feedPort(node) {
  const channel = new MessageChannel();
  node.port.postMessage({ port: channel.port1 }, [channel.port1]);
  return channel.port2;
}

// 16-bit samples as the worklet plays them, and back.
export function toFloats(samples) {
  const floats = new Float32Array(samples.length);
  for (let i = 0; i < samples.length; ++i) floats[i] = samples[i] / pcmScale;
  return floats;
}

export function toPcm16(floats) {
  const samples = new Int16Array(floats.length);
  for (let i = 0; i < floats.length; ++i) samples[i] = Math.max(-pcmScale, Math.min(pcmScale - 1, Math.round(floats[i] * pcmScale)));
  return samples;
}
