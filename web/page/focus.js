// Whether a pointer event is a touch (a finger or a pen): after one, the
// page leaves the focus where it is, since focusing the terminal's input
// field from a touch opens the soft keyboard.
/** @type {(event: PointerEvent) => boolean} */
export const byTouch = (event) => event.pointerType === 'touch' || event.pointerType === 'pen';

/** @typedef {(button: HTMLElement, action: () => void) => void} KeepFocus */

// Pressing a button must not take the focus from the terminal, so that
// typing still reaches the program. A button used from the keyboard or a
// mouse hands the focus back; a touch does not, since focusing the input
// field from a touch opens the soft keyboard, which the buttons are there
// to spare.
/**
 * @param {{ focus(): void }} terminal
 * @returns {KeepFocus}
 */
export function focusKeeper(terminal) {
  let pressedByTouch = false;
  return (button, action) => {
    button.addEventListener('pointerdown', (event) => {
      pressedByTouch = byTouch(event);
      event.preventDefault();
    });
    button.addEventListener('click', () => {
      const touched = pressedByTouch;
      pressedByTouch = false;
      action();
      if (!touched) terminal.focus();
    });
  };
}
