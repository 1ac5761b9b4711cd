// Pressing a button must not take the focus from the terminal, so that
// typing still reaches the program. A button used from the keyboard or a
// mouse hands the focus back; a touch does not, since focusing the input
// field from a touch opens the soft keyboard, which the buttons are there
// to spare.
export function focusKeeper(terminal) {
  let pressedBy = null;
  return (button, action) => {
    button.addEventListener('pointerdown', (event) => {
      pressedBy = event.pointerType;
      event.preventDefault();
    });
    button.addEventListener('click', () => {
      const touched = pressedBy === 'touch' || pressedBy === 'pen';
      pressedBy = null;
      action();
      if (!touched) terminal.focus();
    });
  };
}
