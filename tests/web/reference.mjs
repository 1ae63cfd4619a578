// What the web tests compare against: retrace-record's outputs for the same keys, read in node.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';

// The recorder's names of the keys the tests press, by the browser's key codes.
const recorderKeyNames = { ArrowUp: 'up', ArrowDown: 'down', Enter: 'enter', NumpadEnter: 'enter', Escape: 'esc' };

// Key-log entries ({retrace, code, down}) as the recorder's --keys list: a press queues the key.
export function recorderKeys(keyLog) {
  return keyLog.filter((key) => key.down).map((key) => `${key.retrace}:${recorderKeyNames[key.code]}`).join(',');
}

// Runs the recorder with these keys until the show ends (or for so many frames); returns the sound's samples, the
// screens asked for (dumps and PNGs by retrace) and what it printed.
export function record(recorder, { keys, frames, rateHz = 48000, dumps = [], screenshots = [] }) {
  const dir = mkdtempSync(join(tmpdir(), 'retrace-web-'));
  try {
    const args = ['--wav', join(dir, 'show.wav'), '--rate', String(rateHz)];
    if (keys) args.push('--keys', keys);
    if (frames !== undefined) args.push('--frames', String(frames));
    for (const n of dumps) args.push('--dump', `${n}:${join(dir, `${n}.bin`)}`);
    for (const n of screenshots) args.push('--screenshot', `${n}:${join(dir, `${n}.png`)}`);
    const printed = execFileSync(recorder, args, { encoding: 'latin1' });
    return {
      printed,
      samples: wavSamples(readFileSync(join(dir, 'show.wav'))),
      dumps: new Map(dumps.map((n) => [n, new Uint8Array(readFileSync(join(dir, `${n}.bin`)))])),
      screenshots: new Map(screenshots.map((n) => [n, pngRgb(readFileSync(join(dir, `${n}.png`)))])),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The 16-bit samples of a WAV file's data chunk.
export function wavSamples(file) {
  for (let at = 12; at + 8 <= file.length; ) {
    const size = file.readUInt32LE(at + 4);
    if (file.toString('latin1', at, at + 4) === 'data') {
      const data = file.subarray(at + 8, at + 8 + size);
      return new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.length));
    }
    at += 8 + size + (size & 1);
  }
  throw new Error('no data chunk in the WAV file');
}

// An 8-bit RGB PNG, non-interlaced, as the recorder writes it: {width, height, rgb}.
export function pngRgb(file) {
  const width = file.readUInt32BE(16);
  const height = file.readUInt32BE(20);
  const chunks = [];
  for (let at = 8; at < file.length; ) {
    const size = file.readUInt32BE(at);
    if (file.toString('latin1', at + 4, at + 8) === 'IDAT') chunks.push(file.subarray(at + 8, at + 8 + size));
    at += 12 + size;
  }
  const raw = inflateSync(Buffer.concat(chunks));
  const stride = width * 3;
  const rgb = new Uint8Array(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const value = raw[y * (stride + 1) + 1 + x];
      const left = x >= 3 ? rgb[y * stride + x - 3] : 0;
      const up = y > 0 ? rgb[(y - 1) * stride + x] : 0;
      const upLeft = x >= 3 && y > 0 ? rgb[(y - 1) * stride + x - 3] : 0;
      rgb[y * stride + x] = (value + unfilter(filter, left, up, upLeft)) & 0xff;
    }
  }
  return { width, height, rgb };
}

function unfilter(filter, left, up, upLeft) {
  switch (filter) {
    case 0: return 0;
    case 1: return left;
    case 2: return up;
    case 3: return (left + up) >> 1;
    case 4: {
      const p = left + up - upLeft;
      const pa = Math.abs(p - left);
      const pb = Math.abs(p - up);
      const pc = Math.abs(p - upLeft);
      return pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
    }
    default: throw new Error(`PNG filter ${filter}`);
  }
}

// Where two sample arrays first differ, or -1: a shorter one differs at its end.
export function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; ++i) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}
