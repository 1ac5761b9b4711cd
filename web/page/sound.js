// The bell's sound: a PC speaker's short beep, and its setting, on unless
// turned off, kept in the browser's storage and shown on its button from
// the page's first frame.
import { elementById } from './elements.js';
import { keep, readKept } from './storage.js';

const kSoundSetting = 'mceval.sound';
const kBeepHertz = 2000;
const kBeepSeconds = 0.08;
const kBeepVolume = 0.08;

const button = elementById('sound', HTMLElement);
const stateText = elementById('sound-state', HTMLElement);

const stored = () => readKept(kSoundSetting) !== 'off';

let on = true;
function show() {
  button.setAttribute('aria-pressed', String(on));
  stateText.textContent = on ? '：入' : '：切';
}

// The setting as kept, shown before the page is first drawn.
export function showSoundSetting() {
  on = stored();
  show();
}

export function toggleSound() {
  on = !on;
  // A browser that keeps nothing: the choice holds for this visit.
  keep(kSoundSetting, on ? 'on' : 'off');
  show();
}

// Browsers allow sound only after the user's first key or touch; the audio
// is set up then. Until then the flash alone shows the bell.
/** @type {AudioContext | null} */
let audio = null;
function unlockAudio() {
  const AudioContext = window.AudioContext || window.webkitAudioContext;
  if (!AudioContext) return;
  if (audio === null) audio = new AudioContext();
  if (audio.state === 'suspended') audio.resume().catch(() => {});
}

export function listenForUnlock() {
  window.addEventListener('keydown', unlockAudio, true);
  window.addEventListener('pointerdown', unlockAudio, true);
}

// Whether it sounded.
/** @returns {boolean} */
export function beep() {
  if (!on || audio === null || audio.state !== 'running') return false;
  const oscillator = audio.createOscillator();
  const volume = audio.createGain();
  oscillator.type = 'square';
  oscillator.frequency.value = kBeepHertz;
  volume.gain.value = kBeepVolume;
  oscillator.connect(volume).connect(audio.destination);
  const now = audio.currentTime;
  oscillator.start(now);
  oscillator.stop(now + kBeepSeconds);
  return true;
}
