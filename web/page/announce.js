// A screen reader is given the screen's text whenever the program comes to
// wait with all of it shown: each new screen and each prompt is read. The
// terminal's own reading follows every character written, which a long
// paste at a prompt turns into an endless text; this reads whole screens.
const screenText = document.getElementById('screen-text');

export function announceScreen(terminal) {
  const buffer = terminal.buffer.active;
  const rows = [];
  for (let y = 0; y < terminal.rows; ++y) {
    const row = buffer
      .getLine(buffer.viewportY + y)
      .translateToString(true)
      .trim();
    if (row !== '') rows.push(row);
  }
  const text = rows.join('\n');
  if (screenText.textContent !== text) screenText.textContent = text;
}
