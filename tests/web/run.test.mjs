// A run of the program on the page under pressure: pastes of any size, keys
// typed ahead, the break key at any moment, the end and a fresh start, and
// the pace of typed-out text when the browser is late.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import * as web from './page.mjs';

const kTypedAheadKeys = 1 << 20;
const kEndedMessage = '終了しました。';

let browser;
before(async () => {
  browser = await web.launchBrowser();
});
after(async () => {
  await browser?.close();
});

const freshPage = (file = web.fastPage, options = {}) => web.openSettled(browser, file, options);

const probe = (page) =>
  page.evaluate(() => {
    const { state, bells, pendingWrites, queuedKeys } = window.mcevalProbe;
    return { state, bells, pendingWrites, queuedKeys };
  });

// Counts the flashes of the bell the page shows, from now on.
async function countFlashes(page) {
  await page.evaluate(() => {
    window.flashStarts = [];
    document
      .getElementById('terminal')
      .addEventListener('animationstart', () => window.flashStarts.push(performance.now()));
  });
}

async function heapAfterCollection(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  return (await cdp.send('Runtime.getHeapUsage')).usedSize;
}

// A terminal that takes its time over each cursor move, and a count of the
// output it was handed and has not yet drawn.
async function slowTerminal(page) {
  await page.evaluate(() => {
    const { terminal } = window.mcevalProbe;
    terminal.parser.registerCsiHandler({ final: 'H' }, () => {
      const end = performance.now() + 0.05;
      while (performance.now() < end) {
        /* slow */
      }
      return false;
    });
    const backlog = { now: 0, most: 0 };
    window.backlog = backlog;
    const write = terminal.write.bind(terminal);
    terminal.write = (data, callback) => {
      backlog.now += data.length;
      backlog.most = Math.max(backlog.most, backlog.now);
      write(data, () => {
        backlog.now -= data.length;
        callback?.();
      });
      if (backlog.breakOnNextWrite && /\x07/.test(new TextDecoder().decode(data))) {
        backlog.breakOnNextWrite = false;
        terminal.input('\x03', true);
        backlog.bellsAtBreak = window.mcevalProbe.bells;
      }
    };
  });
}

// The question row as it stands, and a hook that acts once it is partly typed out.
async function whenQuestionPartlyShown(page, action, arg) {
  await page.evaluate(
    ([source, value]) => {
      const { terminal } = window.mcevalProbe;
      const act = new Function('terminal', 'value', source);
      const row8 = () => terminal.buffer.active.getLine(7).translateToString(true).trim();
      const watch = terminal.onWriteParsed(() => {
        if (row8().length >= 6) {
          watch.dispose();
          window.partlyShown = row8();
          window.actedWhileTyping = window.mcevalProbe.waitingForKey === false;
          act(terminal, value);
        }
      });
    },
    [action, arg],
  );
}

// Nothing more of an ended run, nor of one that waits for a key: once the
// terminal has drawn what it had and every callback the page scheduled for
// a run has come (a pause's end, a turn, a held bell), nothing is left that
// could draw, ring or flash. Compared after the frame that would start a
// flash, what the screen showed when the terminal was done must stand.
async function assertSilent(page, what) {
  await web.waitFor(page, () => window.mcevalProbe.pendingWrites === 0);
  const before = { shown: await web.screen(page), flashes: await page.evaluate(() => window.flashStarts.length) };
  await web.waitFor(page, () => window.mcevalProbe.scheduled === 0 && window.mcevalProbe.pendingWrites === 0);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.deepEqual(web.differences(await web.screen(page), before.shown), [], `${what}: nothing more drawn`);
  assert.equal((await web.screen(page)).bells, before.shown.bells, `${what}: no more bells`);
  assert.equal(await page.evaluate(() => window.flashStarts.length), before.flashes, `${what}: no more flashes`);
  assert.equal(await page.evaluate(() => window.mcevalProbe.scheduled), 0, `${what}: nothing left to come`);
}

describe('run', () => {
  // Each key of the paste is a wrong key: a bell and the prompt again. The
  // terminal is made slower than the program (each cursor move costs it
  // time), and the break key comes once the terminal has drawn a number of
  // them, so that the program has long been able to run ahead.
  // After the 100 kB paste the break key comes the moment the page has
  // handed the terminal more output, bells among it, and the restart as soon
  // as the terminal has drawn it.
  for (const [name, size, takenBeforeBreak, breakWithOutputDrawing] of [
    ['100 kB', 100_000, 1, true],
    ['1 MiB', 1 << 20, 5000, false],
    ['10 MiB', 10 << 20, 5000, false],
  ]) {
    test(`a paste of ${name} at the menu, the break key, and a fresh start`, async () => {
      const { page, context, errors } = await freshPage();
      const cdp = await context.newCDPSession(page);
      const heapBefore = await heapAfterCollection(cdp);
      await countFlashes(page);
      await slowTerminal(page);
      await page.evaluate((n) => window.mcevalProbe.terminal.paste('x'.repeat(n)), size);
      await web.waitFor(page, (n) => window.mcevalProbe.bells >= n, takenBeforeBreak);
      assert.equal((await probe(page)).state, 'running');
      assert.deepEqual(errors, []);

      if (breakWithOutputDrawing) {
        await page.evaluate(() => {
          window.backlog.breakOnNextWrite = true;
        });
        await web.waitFor(page, () => window.mcevalProbe.state === 'ended');
      } else {
        await page.keyboard.press('Control+c');
      }
      // The key's handling is done when the press returns: the end is there.
      const atBreak = await probe(page);
      assert.equal(atBreak.state, 'ended');
      if (breakWithOutputDrawing) atBreak.bells = await page.evaluate(() => window.backlog.bellsAtBreak);
      // Ended where the break key came, not after the keys before it.
      assert.ok(atBreak.bells < size, `${atBreak.bells} of the ${size} keys before the break key taken`);
      assert.equal(await page.textContent('#status'), kEndedMessage);
      const backlog = await page.evaluate(() => window.backlog.most);
      assert.ok(backlog < 1 << 20, `${backlog} bytes waited to be drawn`);
      // The end gave the keyboard to the restart control: Enter starts again.
      assert.equal(await page.evaluate(() => document.activeElement.id), 'restart');
      await web.waitFor(page, () => window.mcevalProbe.pendingWrites === 0);
      assert.equal((await probe(page)).bells, atBreak.bells, 'no bell of the ended run after the break');
      if (!breakWithOutputDrawing) {
        await assertSilent(page, 'the ended run');
        assert.deepEqual(errors, []);
        const heapAfter = await heapAfterCollection(cdp);
        assert.ok(heapAfter - heapBefore < 8 << 20, `heap ${heapBefore} before, ${heapAfter} after`);
      }
      await page.keyboard.press('Enter');
      await web.settled(page);
      const menu = await web.screen(page);
      assert.deepEqual(web.differences(menu, web.terminalScreens([])[0]), [], "the new run's menu");
      assert.equal(menu.bells, 0);
      await assertSilent(page, 'after the fresh start');
      assert.equal((await probe(page)).state, 'running');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('keys typed while a question types itself out are taken in order', async () => {
    const { page, context } = await freshPage(web.shippedPage);
    await whenQuestionPartlyShown(
      page,
      `
      for (const key of value) terminal.input(key, true);
      window.queuedThen = window.mcevalProbe.queuedKeys;`,
      ['1', '\r', '0'],
    );
    await web.typeKeys(page, '2');
    await web.settled(page);
    assert.ok(await page.evaluate(() => window.actedWhileTyping && window.queuedThen > 0), 'typed ahead');
    const expected = web.terminalScreens(['2', '1', '\r', '0']).at(-1);
    assert.deepEqual(web.differences(await web.screen(page), expected), [], 'the answers, in order');
    await context.close();
  });

  test('of more keys typed ahead than the queue holds, the first 1 MiB is taken in order', async () => {
    const { page, context } = await freshPage(web.shippedPage);
    // Keys the question passes over without a trace, then the answer as the
    // last key kept, then Enter, which would go on to the next question.
    await whenQuestionPartlyShown(
      page,
      `
      terminal.input('\\0'.repeat(value - 1) + '1' + '\\r' + '1'.repeat(1000), true);`,
      kTypedAheadKeys,
    );
    await web.typeKeys(page, '2');
    await web.settled(page);
    assert.ok(await page.evaluate(() => window.actedWhileTyping));
    const [, , nextQuestion] = web.terminalScreens(['2', '1']);
    assert.deepEqual(web.differences(await web.screen(page), nextQuestion), [], 'at the next-question screen');
    assert.equal((await probe(page)).state, 'running');
    await context.close();
  });

  test('the break key during a pause ends the run at once; the restart is offered only then', async () => {
    const { page, context } = await freshPage(web.shippedPage);
    const restart = page.locator('#restart');
    assert.ok(await restart.isDisabled(), 'no restart while the menu waits');
    // The break key typed the moment the question is partly shown, so that
    // it comes during a pause however busy the machine is.
    await whenQuestionPartlyShown(
      page,
      `
      window.restartWhileTyping = document.querySelector('#restart').disabled ? 'disabled' : 'enabled';
      terminal.input('\\x03', true);
      window.stateAfterBreak = window.mcevalProbe.state;`,
    );
    await web.typeKeys(page, '2');
    await web.waitFor(page, () => window.stateAfterBreak !== undefined);
    assert.ok(await page.evaluate(() => window.actedWhileTyping), 'the break key came while the question typed out');
    assert.equal(await page.evaluate(() => window.restartWhileTyping), 'disabled', 'no restart while it typed out');
    // The key's handling is done when it returns: the end is there.
    assert.equal(await page.evaluate(() => window.stateAfterBreak), 'ended');
    assert.equal(await page.textContent('#status'), kEndedMessage);
    assert.ok(await restart.isEnabled());
    const row8 = web.rowText(await web.screen(page), 8).trim();
    const full = web.rowText(web.terminalScreens(['2'])[1], 8).trim();
    assert.ok(row8.length < full.length, `the question stopped where it was: ${row8}`);
    await restart.click();
    await web.settled(page);
    assert.ok(await restart.isDisabled(), 'no restart while the new run goes on');
    await context.close();
  });

  test('what is written to the probe changes nothing the page does', async () => {
    const { page, context } = await freshPage();
    const refused = await page.evaluate((room) => {
      const written = { state: 'ended', runs: 7, pendingWrites: 9, waitingForKey: false, queuedKeys: room };
      return Object.entries(written).filter(([name, value]) => {
        try {
          window.mcevalProbe[name] = value;
        } catch {
          // Refused outright: as good as ignored.
        }
        return window.mcevalProbe[name] !== value;
      }).length;
    }, kTypedAheadKeys);
    assert.equal(refused, 5, 'each fact stands as the page keeps it');
    const [, menuAnswered] = web.terminalScreens(['2']);
    assert.deepEqual(web.differences(await web.step(page, '2'), menuAnswered), [], 'the key was taken');
    assert.deepEqual(await page.evaluate(() => [window.mcevalProbe.state, window.mcevalProbe.runs]), ['running', 1]);
    await context.close();
  });

  test('typed-out text keeps its pace when timers fire late and after a stall', async () => {
    const opened = await web.openPage(browser, web.shippedPage, {
      initScript: () => {
        // Every pause's timer fires 5 ms late, and the delays asked for are
        // kept, each with the count of pauses so far.
        const setTimeoutAsBrowser = window.setTimeout;
        window.pauseDelays = [];
        window.setTimeout = (callback, delay, ...rest) => {
          if (delay > 0 && delay < 100) {
            window.pauseDelays.push([performance.now(), delay, window.mcevalProbe?.pauses]);
            return setTimeoutAsBrowser(callback, delay + 5, ...rest);
          }
          return setTimeoutAsBrowser(callback, delay, ...rest);
        };
      },
    });
    const { page, context } = opened;
    await web.settled(page);
    await page.evaluate(() => {
      const { terminal } = window.mcevalProbe;
      const row8 = () => terminal.buffer.active.getLine(7).translateToString(true).trim().length;
      window.drawn = [];
      const watch = terminal.onWriteParsed(() => {
        window.drawn.push([performance.now(), row8()]);
        // A stalled main thread in the middle of the question.
        if (row8() >= 16 && window.stallEnd === undefined) {
          const end = performance.now() + 300;
          while (performance.now() < end) {
            /* stalled */
          }
          window.stallEnd = performance.now();
          window.shownAtStall = row8();
        }
        if (window.mcevalProbe.waitingForKey) watch.dispose();
      });
    });
    await web.typeKeys(page, '2');
    await web.settled(page);
    const { delays, drawn, stallEnd, shownAtStall } = await page.evaluate(() => ({
      delays: window.pauseDelays,
      drawn: window.drawn,
      stallEnd: window.stallEnd,
      shownAtStall: window.shownAtStall,
    }));
    assert.ok(stallEnd !== undefined);
    // Before the stall each pause was shortened by the lateness of the last:
    // its timer came at least 5 ms after the end asked for, so the next
    // pause asks for at most 10 ms of its 15. Only a pause after a timer so
    // late that the pacing starts afresh (by more than 50 ms; 40 leaves room
    // for the moment between the page's clock and the timer's) asks for all
    // of it. A pause of less than a millisecond takes no timer: only
    // pauses one after the other are compared.
    const timerOfPause = new Map();
    for (const [at, delay, pause] of delays) {
      if (at < stallEnd - 300 && !timerOfPause.has(pause)) timerOfPause.set(pause, { at, delay });
    }
    assert.ok(timerOfPause.size >= 5, `${timerOfPause.size} pauses before the stall`);
    for (const [pause, { at, delay }] of timerOfPause) {
      const last = timerOfPause.get(pause - 1);
      const late = last === undefined ? Infinity : at - (last.at + last.delay);
      if (late <= 40)
        assert.ok(delay < 11, `a pause of ${delay} ms after a timer ${late} ms late: the lateness adds up`);
    }
    // After it the text goes on at its pace: five more characters take at
    // least four pauses, not a burst.
    const fiveMore = drawn.find(([, length]) => length >= shownAtStall + 5);
    assert.ok(fiveMore !== undefined);
    assert.ok(fiveMore[0] - stallEnd >= 40, `five characters ${fiveMore[0] - stallEnd} ms after the stall`);
    await context.close();
  });
});
