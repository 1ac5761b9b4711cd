// The modules the page's build makes (web/assemble.mjs): the program's glue
// and the constants the program shares with the page.
declare module 'mceval:program' {
  // The options the page makes an instance of the program with. The glue
  // makes the instance of this same object, adding to it; calledRun is
  // set once it is made.
  export interface Options {
    // The page's side of the program's calls (host.js).
    host: object;
    view?: object | null;
    onAbort(reason?: unknown): void;
    noInitialRun?: boolean;
    calledRun?: boolean;
    [option: string]: unknown;
  }
  // An instance of the program, made: the options and what the glue added.
  export interface Instance extends Options {
    calledRun: boolean;
    ccall(name: string, returns: string, types: string[], args: unknown[]): number;
    _main(argc: number, argv: number): number;
    HEAPU8: Uint8Array;
    // The view of the records' calls (program.js).
    _mceval_view_expect(count: number): void;
    _mceval_view_read(file: number, kept: number): void;
    _mceval_view_file_done(file: number): void;
    _mceval_view_summarise(): void;
    _mceval_view_order(): number;
    _mceval_view_records(from: number, count: number): number;
  }
  const createMceval: (options: Options) => Promise<Instance>;
  export default createMceval;
}

declare module 'mceval:shared' {
  export const kColumns: number;
  export const kRows: number;
  export const kQuestionCount: number;
  export const kLongestKeySequence: number;
  export const kTypedAheadKeys: number;
  export const kPauseStepMs: number;
  export const kTimeStampForm: string;
}

declare module 'mceval:records-worker' {
  // The script of the view's worker (records_worker.js), bundled,
  // gzip-compressed, as base64.
  const script: string;
  export default script;
}
