// The pacing of the program's pauses. Steps are paced against a running
// deadline, so that a timer that fires late makes the next pause shorter
// and the lateness does not add up over a typed-out text. After a wait for
// a key (deadline 0), or a stall longer than kMostCatchUpMs (a tab in the
// background), the pacing starts afresh instead of rushing the text out.
const kMostCatchUpMs = 50;

// The deadline of a pause of milliseconds asked for at now, after the
// pause that ended at deadline.
/**
 * @param {number} now
 * @param {number} deadline
 * @param {number} milliseconds
 * @returns {number}
 */
export function pauseDeadline(now, deadline, milliseconds) {
  return (now - deadline > kMostCatchUpMs ? now : deadline) + milliseconds;
}
