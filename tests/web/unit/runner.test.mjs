// The flow between the program's runs and the terminal, on stand-ins: a
// terminal that draws a write only when the test says so, a clock the test
// moves on, and a program the test plays through the calls it makes of the
// page (Module.host).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { runIsOpen } from '../../../web/page/run_open.js';
import { kCannotRunMessage, kEndedMessage, Runner } from '../../../web/page/runner.js';
import { kTypedAheadKeys } from 'mceval:shared';

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const KiB = 1024;

class ClassList {
  #names = new Set();
  #waiting = [];
  add(name) {
    this.#names.add(name);
    for (const { wanted, resolve } of this.#waiting) if (wanted === name) resolve();
    this.#waiting = this.#waiting.filter(({ wanted }) => wanted !== name);
  }
  // Resolves once name is among the classes (the touch stop's own timers
  // put it there).
  added(name) {
    if (this.#names.has(name)) return Promise.resolve();
    return new Promise((resolve) => this.#waiting.push({ wanted: name, resolve }));
  }
  remove(...names) {
    for (const name of names) this.#names.delete(name);
  }
  contains(name) {
    return this.#names.has(name);
  }
}

// An element as far as the runner and its touch stop use one.
class StandInElement {
  textContent = '';
  hidden = false;
  disabled = false;
  focused = 0;
  dataset = { armedLabel: 'armed' };
  classList = new ClassList();
  focus() {
    this.focused += 1;
  }
  removeAttribute() {}
}

// A terminal whose writes wait until draw() says they are drawn, oldest
// first; the screen is what was drawn since the last reset.
function standInTerminal() {
  const waiting = [];
  const terminal = {
    writes: [], // every write handed to it, as text
    resets: 0,
    screen: '',
    write(bytes, drawn) {
      const text = decoder.decode(bytes);
      terminal.writes.push(text);
      waiting.push({ text, drawn });
    },
    reset() {
      terminal.resets += 1;
      terminal.screen = '';
    },
    hasSelection: () => false,
    clearSelection() {},
    get waiting() {
      return waiting.length;
    },
    // Draws count of the writes waiting (all of them by default).
    draw(count = waiting.length) {
      for (let i = 0; i < count; ++i) {
        const { text, drawn } = waiting.shift();
        terminal.screen += text;
        drawn();
      }
    },
  };
  return terminal;
}

// A clock that moves only when told; callbacks for later come when it
// passes their time, frames when the test draws one.
function standInClock() {
  let timers = [];
  let frames = [];
  const clock = {
    time: 10000,
    now: () => clock.time,
    later(callback, milliseconds) {
      timers.push({ at: clock.time + Math.max(0, milliseconds), callback });
    },
    afterNextFrame(go) {
      frames.push(go);
    },
    advance(milliseconds) {
      clock.time += milliseconds;
      const due = timers.filter((timer) => timer.at <= clock.time).sort((a, b) => a.at - b.at);
      timers = timers.filter((timer) => timer.at > clock.time);
      for (const { callback } of due) callback();
    },
    frame() {
      const going = frames;
      frames = [];
      for (const go of going) go();
    },
  };
  return clock;
}

// The program: each run started hands the test its host, the calls it
// makes of the page.
function standInProgram() {
  const program = {
    hosts: [],
    available: true,
    startFails: null, // an error the start throws
    startRejects: null, // an error the start's promise is rejected with
  };
  program.runs = {
    available: () => program.available,
    start(host) {
      if (program.startFails !== null) throw program.startFails;
      program.hosts.push(host);
      return program.startRejects === null ? Promise.resolve() : Promise.reject(program.startRejects);
    },
  };
  return program;
}

// Whatever is due now has run: the program's awaits, one after the other.
const settled = () => new Promise((resolve) => setImmediate(resolve));

// A promise's state, without waiting for it.
async function stateOf(promise) {
  let state = 'waiting';
  promise.then(
    () => (state = 'resolved'),
    () => (state = 'rejected'),
  );
  await settled();
  return state;
}

function setUp() {
  const terminal = standInTerminal();
  const clock = standInClock();
  const program = standInProgram();
  const page = {
    restartButton: new StandInElement(),
    stopButton: new StandInElement(),
    touchKeys: [new StandInElement(), new StandInElement()],
    statusElement: new StandInElement(),
    cannotRunElement: new StandInElement(),
    mainElement: new StandInElement(),
  };
  page.cannotRunElement.hidden = true;
  const announced = [];
  const records = [];
  const runner = new Runner({
    terminal,
    ...page,
    announce: (whole) => announced.push(whole()),
    program: program.runs,
    record: (code, advice) => records.push([code, advice]),
    clock,
  });
  // The host of the run started last.
  const host = () => program.hosts.at(-1);
  return { runner, terminal, clock, program, page, announced, records, host };
}

/** @type {(count: number, fill?: string) => Uint8Array} */
const bytes = (count, fill = 'x') => encoder.encode(fill.repeat(count));

const silenced = async (work) => {
  const error = console.error;
  const said = [];
  console.error = (...words) => said.push(words);
  try {
    await work();
  } finally {
    console.error = error;
  }
  return said;
};

describe('output and the terminal', () => {
  test('what the program writes between two waits reaches the terminal in one write, at the wait', async () => {
    const { runner, terminal, host } = setUp();
    runner.start();
    host().write(encoder.encode('one '));
    host().write(encoder.encode('two'));
    assert.deepEqual(terminal.writes, []);
    runner.type('1');
    assert.equal(await host().keys(), '1');
    assert.deepEqual(terminal.writes, ['one two']);
  });

  // Written, then a wait with a key typed ahead: how many of the terminal's
  // writes it draws before the program may go on. Past the high mark (128
  // KiB not drawn) the program waits until no more than the low mark (16
  // KiB) is left; output is handed over 16 KiB at a time.
  const cases = [
    ['100 KiB', 100 * KiB, 7, 0],
    ['128 KiB, the high mark itself', 128 * KiB, 8, 0],
    ['a byte over the high mark: down to one byte', 128 * KiB + 1, 9, 8],
    ['200 KiB: down to 8 KiB', 200 * KiB, 13, 12],
  ];
  for (const [what, size, writes, drawsBeforeGoing] of cases) {
    test(`flow control: ${what}`, async () => {
      const { runner, terminal, host, clock } = setUp();
      runner.start();
      runner.type('1');
      host().write(bytes(size));
      const keys = host().keys();
      await settled();
      assert.equal(terminal.writes.length, writes);
      assert.ok(terminal.writes.every((text) => text.length <= 16 * KiB));
      for (let drawn = 0; drawn < drawsBeforeGoing; ++drawn) {
        assert.equal(await stateOf(keys), 'waiting', `${drawn} drawn`);
        terminal.draw(1);
      }
      clock.advance(0);
      assert.equal(await stateOf(keys), 'resolved', `${drawsBeforeGoing} drawn`);
      assert.equal(runner.facts.pendingBytes, size - Math.min(size, drawsBeforeGoing * 16 * KiB));
    });
  }

  test('a program that runs on without a wait gives the browser a turn at its next one', async () => {
    const { runner, host, clock } = setUp();
    runner.start();
    runner.type('12');
    clock.time += 9;
    const keys = host().keys();
    assert.equal(await stateOf(keys), 'waiting');
    clock.advance(0);
    assert.equal(await stateOf(keys), 'resolved');
  });
});

describe('the waits', () => {
  test('a wait for a key: the screen is whole once drawn, and the key typed ends the wait', async () => {
    const { runner, terminal, host, clock, announced } = setUp();
    runner.start();
    host().write(encoder.encode('質問'));
    const keys = host().keys();
    await settled();
    assert.equal(runner.facts.waitingForKey, true);
    assert.equal(runner.facts.settledAt, null, 'not whole before it is drawn');
    clock.time += 5;
    terminal.draw();
    assert.equal(runner.facts.readyAt, clock.time);
    assert.equal(runner.facts.settledAt, clock.time);
    assert.deepEqual(announced, [true]);
    clock.time += 100;
    runner.type('y');
    assert.equal(runner.facts.waitingForKey, false);
    assert.equal(await keys, 'y');
    assert.equal(runIsOpen(), true, 'a run given a key is open');
  });

  test('keys typed ahead are handed over at the next wait, a take at a time', async () => {
    const { runner, host } = setUp();
    runner.start();
    runner.type('ab');
    runner.type('x'.repeat(300));
    assert.equal(runner.facts.queuedKeys, 302);
    assert.deepEqual(
      [await host().keys(), await host().keys(), await host().keys()],
      ['ab', 'x'.repeat(256), 'x'.repeat(44)],
    );
    assert.equal(runner.facts.queuedKeys, 0);
  });

  test('no more keys typed ahead than the room for them', () => {
    const { runner } = setUp();
    runner.start();
    runner.type('a'.repeat(kTypedAheadKeys - 2));
    assert.equal(runner.room(), 2);
    runner.type('bcd');
    assert.equal(runner.facts.queuedKeys, kTypedAheadKeys);
    assert.equal(runner.room(), 0);
  });

  test('a pause lasts its time, paced from its deadline; after a wait for a key, afresh', async () => {
    const { runner, host, clock } = setUp();
    runner.start();
    // Called, and on its way: past the turn a wait may give the browser.
    const called = async (wait) => {
      const waiting = wait();
      await settled();
      clock.advance(0);
      await settled();
      return { waiting };
    };
    const { waiting: first } = await called(() => host().pause(15));
    clock.advance(14);
    assert.equal(await stateOf(first), 'waiting');
    // The timer comes 5 ms late: the next pause ends 15 ms after the first's end.
    clock.advance(6);
    assert.equal(await stateOf(first), 'resolved');
    const { waiting: second } = await called(() => host().pause(15));
    clock.advance(9);
    assert.equal(await stateOf(second), 'waiting');
    clock.advance(1);
    assert.equal(await stateOf(second), 'resolved');
    const { waiting: keys } = await called(() => host().keys());
    clock.advance(10);
    runner.type('1');
    await keys;
    // 10 ms after the last deadline, but a key was waited for: a whole pause.
    const { waiting: third } = await called(() => host().pause(15));
    clock.advance(14);
    assert.equal(await stateOf(third), 'waiting');
    clock.advance(1);
    assert.equal(await stateOf(third), 'resolved');
    assert.equal(runner.facts.pauses, 3);
  });
});

describe('the end of a run', () => {
  test('the program ends: what it wrote is drawn, the restart control takes the keyboard', async () => {
    const { runner, terminal, host, page } = setUp();
    runner.start();
    runner.type('1');
    await host().keys();
    host().write(encoder.encode('さようなら'));
    host().end(0);
    assert.equal(runner.facts.state, 'ended');
    assert.deepEqual(terminal.writes, ['さようなら']);
    assert.equal(page.statusElement.textContent, kEndedMessage);
    assert.equal(page.restartButton.disabled, false);
    assert.equal(page.restartButton.focused, 1);
    assert.equal(page.stopButton.disabled, true);
    assert.equal(runIsOpen(), false);
  });

  // What ends a run while the program waits: each leaves the wait
  // unanswered and drops what the run would still do.
  const ends = [
    ['the break key', (runner) => runner.type('\x03')],
    ['the break key inside what was typed', (runner) => runner.type('ab\x03c')],
    ['the stop the touch stop makes', (runner) => runner.breakRun()],
  ];
  for (const [what, end] of ends) {
    for (const wait of ['keys', 'pause']) {
      test(`${what}, while the program waits for ${wait === 'keys' ? 'a key' : 'a pause'}: ended at once`, async () => {
        const { runner, terminal, host, clock, page } = setUp();
        runner.start();
        const waiting = wait === 'keys' ? host().keys() : host().pause(15);
        await settled();
        end(runner);
        assert.equal(runner.facts.state, 'ended');
        assert.equal(page.statusElement.textContent, kEndedMessage);
        assert.equal(runner.facts.waitingForKey, false);
        assert.equal(runner.facts.queuedKeys, 0);
        runner.type('1');
        clock.advance(1000);
        assert.equal(await stateOf(waiting), 'waiting', 'its wait is never answered');
        // What the ended run still calls is dropped.
        host().write(encoder.encode('after'));
        host().record('10110', 'advice');
        const next = host().keys();
        clock.advance(1000);
        assert.equal(await stateOf(next), 'waiting');
        assert.deepEqual(terminal.writes, []);
      });
    }
  }

  // The touch stop's timers are the browser's own; the deadline is only
  // for a stop that never becomes confirmable.
  test(
    'the touch stop: a press arms it, one more once it may be confirmed ends the run',
    { timeout: 60_000 },
    async () => {
      const { runner, host, page } = setUp();
      runner.start();
      const waiting = host().keys();
      await settled();
      runner.pressStop();
      // A tap that bounces is taken as part of the first.
      runner.pressStop();
      assert.equal(runner.facts.state, 'running');
      await page.stopButton.classList.added('confirmable');
      runner.pressStop();
      assert.equal(runner.facts.state, 'ended');
      assert.equal(page.stopButton.disabled, true);
      assert.equal(await stateOf(waiting), 'waiting');
    },
  );

  test('the break key before the run has started, or after it has ended, does nothing', async () => {
    const { runner, host, page } = setUp();
    runner.type('\x03');
    assert.equal(runner.facts.state, 'starting');
    runner.start();
    host().end(0);
    runner.type('\x03');
    runner.breakRun();
    assert.equal(page.restartButton.focused, 1, 'the end takes the focus once');
  });

  test("a run's record goes to the records while the run is live, never after", () => {
    const { runner, host, records } = setUp();
    runner.start();
    host().record('10110', 'first line');
    runner.type('\x03');
    host().record('11111', 'second');
    assert.deepEqual(records, [['10110', 'first line']]);
  });
});

describe('a fresh start', () => {
  test('a new run waits until the last one is drawn; the last one calls nothing any more', async () => {
    const { runner, terminal, program, host, page } = setUp();
    runner.start();
    const first = host();
    first.write(bytes(20 * KiB, 'a'));
    first.end(0);
    assert.equal(terminal.waiting, 2);
    runner.start();
    assert.equal(runner.facts.state, 'starting');
    assert.equal(page.restartButton.disabled, true);
    assert.equal(program.hosts.length, 1, 'not started while the last run is being drawn');
    // The bell of what is being drawn is the last run's, which rings no more.
    const last = runner.runOfBell();
    assert.equal(runner.live(last), false);
    terminal.draw(1);
    assert.equal(program.hosts.length, 1);
    terminal.draw(1);
    assert.equal(program.hosts.length, 2);
    assert.equal(runner.facts.state, 'running');
    assert.equal(runner.facts.runs, 2);
    assert.equal(terminal.resets, 1, 'the screen is reset for the new run');
    assert.equal(page.restartButton.disabled, true);
    assert.equal(page.stopButton.disabled, false);
    assert.equal(page.statusElement.textContent, '');
    assert.notEqual(runner.current(), last);
    // The first run's calls reach nothing.
    first.write(encoder.encode('old'));
    const old = first.keys();
    assert.equal(await stateOf(old), 'waiting');
    assert.equal(runner.facts.waitingForKey, false, "the new run's state is its own");
    runner.type('1');
    assert.equal(await host().keys(), '1');
    assert.equal(terminal.screen, '');
  });
});

describe('the first screen, drawn before the program starts', () => {
  for (const [what, program, reset, drawn] of [
    ['the program writes the same: not drawn again', 'メニュー', 0, 'メニュー'],
    ['the program writes another: drawn over it', 'ほか', 1, 'ほか'],
  ]) {
    test(what, async () => {
      const { runner, terminal, clock, host } = setUp();
      const opening = encoder.encode('メニュー');
      runner.start(opening);
      assert.deepEqual(terminal.writes, ['メニュー']);
      assert.equal(host(), undefined);
      terminal.draw();
      assert.equal(host(), undefined, 'started in a task after the frame that shows it');
      clock.frame();
      host().write(encoder.encode(program));
      const keys = host().keys();
      await settled();
      terminal.draw();
      assert.equal(terminal.resets, reset);
      assert.equal(terminal.screen, drawn);
      assert.equal(await stateOf(keys), 'waiting');
      assert.equal(runner.facts.waitingForKey, true);
    });
  }
});

describe('a program that cannot run', () => {
  const failures = [
    ['a browser without WebAssembly', (program) => (program.available = false)],
    ['a start that throws', (program) => (program.startFails = new Error('no instance'))],
    ['a start that fails later', (program) => (program.startRejects = new Error('no module'))],
  ];
  for (const [what, fail] of failures) {
    test(`${what}: one sentence, no restart, no touch key`, async () => {
      const { runner, program, page } = setUp();
      fail(program);
      const said = await silenced(async () => {
        runner.start();
        await settled();
      });
      assert.equal(said.length, 1);
      assert.equal(runner.facts.state, 'failed');
      assert.equal(page.cannotRunElement.textContent, kCannotRunMessage);
      assert.equal(page.cannotRunElement.hidden, false);
      assert.equal(page.mainElement.classList.contains('failed'), true);
      assert.ok(page.touchKeys.every((key) => key.disabled));
      assert.equal(page.restartButton.hidden, true);
      assert.equal(page.restartButton.disabled, true);
      assert.equal(runner.running(), false);
    });
  }

  test('the program says it cannot run: the same, and its calls go nowhere', async () => {
    const { runner, host, terminal, page } = setUp();
    runner.start();
    await silenced(() => host().fail('no converter'));
    assert.equal(runner.facts.state, 'failed');
    assert.equal(page.cannotRunElement.textContent, kCannotRunMessage);
    host().write(encoder.encode('x'));
    runner.type('1');
    assert.equal(await stateOf(host().keys()), 'waiting');
    assert.deepEqual(terminal.writes, []);
  });
});
