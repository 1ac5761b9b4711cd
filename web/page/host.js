// Module.host: the calls the program makes of the page, for one run. Each
// call is described where the program makes it (console/browser_host.h);
// calls of a run that has ended are ignored and its waits never answered,
// so that the program stops where it is and is dropped.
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
