// The bell's sound setting: on unless turned off, kept in the browser's
// storage, and shown on its button from the page's first frame, since this
// script runs before the page is first drawn. page.js asks it before each
// beep and hands it the button's presses.
'use strict';

window.mcevalSound = (() => {
  const kSoundSetting = 'mceval.sound';
  const button = document.getElementById('sound');
  const stateText = document.getElementById('sound-state');

  function stored() {
    try {
      return window.localStorage.getItem(kSoundSetting) !== 'off';
    } catch {
      return true;
    }
  }

  let on = stored();
  function show() {
    button.setAttribute('aria-pressed', String(on));
    stateText.textContent = on ? '：入' : '：切';
  }

  function toggle() {
    on = !on;
    try {
      window.localStorage.setItem(kSoundSetting, on ? 'on' : 'off');
    } catch {
      // A browser that keeps nothing: the choice holds for this visit.
    }
    show();
  }

  show();
  return { isOn: () => on, toggle };
})();
