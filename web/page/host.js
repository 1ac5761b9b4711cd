// Module.host: the calls the program makes of the page, for one run. Each
// call is described where the program makes it (console/browser_host.h);
// calls of a run that has ended are ignored and its waits never answered,
// so that the program stops where it is and is dropped.

/**
 * The page's side of one run (run.js): the host's calls go to it while the
 * run is live.
 * @typedef {object} RunCalls
 * @property {() => boolean} live
 * @property {(bytes: Uint8Array) => void} write
 * @property {() => Promise<string>} keys
 * @property {(milliseconds: number) => Promise<void>} pause
 * @property {() => void} end
 * @property {(reason: string) => void} fail
 * @property {(code: string, advice: string) => void} record
 */

/**
 * Module.host, as the program calls it.
 * @typedef {object} Host
 * @property {(bytes: Uint8Array) => void} write
 * @property {() => Promise<string>} keys
 * @property {(milliseconds: number) => Promise<void>} pause
 * @property {(status?: number) => Promise<never>} end
 * @property {(reason: string) => void} fail
 * @property {(code: string, advice: string) => void} record
 */

/**
 * @param {RunCalls} run
 * @returns {Host}
 */
export function createHost(run) {
  return {
    write(bytes) {
      if (run.live()) run.write(bytes);
    },
    keys: () => run.keys(),
    pause: (milliseconds) => run.pause(milliseconds),
    end() {
      if (run.live()) run.end();
      // The run is over for good: its wait is never answered.
      return new Promise(() => {});
    },
    fail(reason) {
      if (run.live()) run.fail(reason);
    },
    record(code, advice) {
      if (run.live()) run.record(code, advice);
    },
  };
}
