// A run's callbacks for later: by a timer, or through a message for less
// than a millisecond (a wait shorter than a timer's granularity still hands
// the browser back, and browsers hold timers back to 4 ms). Each is counted
// until it has come, so that the tests can tell when an ended run has
// nothing left to come. And work that can wait until the page has shown a
// frame.

const channel = new MessageChannel();
/** @type {(() => void)[]} */
const soonQueue = [];
channel.port1.onmessage = () => soonQueue.shift()?.();
/** @param {() => void} callback */
function soon(callback) {
  soonQueue.push(callback);
  channel.port2.postMessage(null);
}

let scheduled = 0;
/** @returns {number} */
export const scheduledCount = () => scheduled;

/**
 * @param {() => void} callback
 * @param {number} milliseconds
 */
export function later(callback, milliseconds) {
  scheduled += 1;
  const come = () => {
    scheduled -= 1;
    callback();
  };
  if (milliseconds >= 1) setTimeout(come, milliseconds);
  else soon(come);
}

// go, in a task after the next frame has been drawn: what the page does
// there is off the way to the frame. A browser that draws no frame (a tab in
// the background, frames held) goes on a little later all the same.
const kLatestMs = 250;
/** @param {() => void} go */
export function afterNextFrame(go) {
  let gone = false;
  const once = () => {
    if (gone) return;
    gone = true;
    go();
  };
  requestAnimationFrame(() => setTimeout(once, 0));
  setTimeout(once, kLatestMs);
}
