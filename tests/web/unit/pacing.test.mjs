// The pacing of the program's pauses against a running deadline.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pauseDeadline } from '../../../web/page/pacing.js';

test('a late timer makes the next pause shorter: the lateness does not add up', () => {
  let deadline = pauseDeadline(1000, 0, 15); // afresh after a wait for a key
  assert.equal(deadline, 1015);
  // The timer came 4 ms late: the next step still ends 15 ms after the last deadline.
  deadline = pauseDeadline(1019, deadline, 15);
  assert.equal(deadline, 1030);
});

test('after a stall of more than 50 ms the pacing starts afresh instead of rushing', () => {
  assert.equal(pauseDeadline(1050, 1000, 15), 1015, '50 ms behind: caught up at once');
  assert.equal(pauseDeadline(1051, 1000, 15), 1066, 'further behind: from now');
});
