// What the page adds to the browser's globals, and what it uses of the
// browser where the browser has it.
interface EarlyKeys {
  kept: string[];
  stop(): void;
}

interface Document {
  // The keys typed before the terminal opened (first_screen.js).
  mcevalEarlyKeys?: EarlyKeys;
}

interface Window {
  // The page's state as the tests and the bench read it (probe.js).
  mcevalProbe?: object;
  // Safari's older name for AudioContext.
  webkitAudioContext?: typeof AudioContext;
}

interface Uint8ArrayConstructor {
  // Where the browser has it.
  fromBase64?(base64: string): Uint8Array<ArrayBuffer>;
}
