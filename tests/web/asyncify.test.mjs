// The program's waits (a key, a pause, the end) suspend it and hand the
// browser back (ASYNCIFY). Only the functions that may be under way when a
// wait suspends are built to be suspended; any other function on the way to
// a wait would run on with nonsense where the wait's answer should be. So
// every function that can reach a wait must be built for it, whatever wait
// is added later: a wait is any import the program's JavaScript suspends
// it in, read from that JavaScript, not from a list.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { describe, test } from 'node:test';
import * as web from './page.mjs';
import { callees, readModule } from './wasm_calls.mjs';

// The text of a top-level JavaScript function of the glue, up to its
// closing brace.
function functionText(glue, name) {
  const start = glue.indexOf(`function ${name}(`);
  if (start < 0) return '';
  let depth = 0;
  for (let i = glue.indexOf('{', start); i < glue.length; ++i) {
    if (glue[i] === '{') depth += 1;
    else if (glue[i] === '}' && --depth === 0) return glue.slice(start, i + 1);
  }
  return glue.slice(start);
}

// What the glue hands the module as each import, and which of them suspend.
function importsOf(glue) {
  const table = /(?:asmLibraryArg|wasmImports)\s*=\s*\{([^}]*)\}/.exec(glue);
  assert.ok(table, 'the glue names the imports it hands the module');
  const imports = new Map();
  for (const [, field, name] of table[1].matchAll(/"?([\w$]+)"?\s*:\s*([\w$]+)/g)) {
    imports.set(field, { name, waits: /Asyncify\.handle(Async|Sleep)\b/.test(functionText(glue, name)) });
  }
  return imports;
}

function exportOf(glue, name) {
  const found = new RegExp(`Module\\["${name}"\\]\\s*=\\s*Module\\["asm"\\]\\["([\\w$]+)"\\]`).exec(glue);
  assert.ok(found, `the glue exports ${name}`);
  return found[1];
}

// Which functions can reach a wait, and whether each is built to be
// suspended: such a function reads the state of the suspension after every
// call that may suspend.
// The program's glue and module: in the build's web/ folder, or beside the
// page.
function built(pageFile, suffix) {
  const name = basename(pageFile).replace(/\.html$/, suffix);
  const inWeb = join(dirname(pageFile), 'web', name);
  return existsSync(inWeb) ? inWeb : join(dirname(pageFile), name);
}

function analyse(pageFile) {
  const glue = readFileSync(built(pageFile, '.js'), 'utf8');
  const module = readModule(readFileSync(built(pageFile, '.wasm')));
  const imports = importsOf(glue);
  const defined = (f) => f - module.imports.length;

  const stopUnwind = module.bodies[defined(module.exports.get(exportOf(glue, '_asyncify_stop_unwind')))];
  const state = stopUnwind.find(({ op }) => op === 0x24).index;

  const waits = new Map();
  module.imports.forEach((imported, i) => {
    const glued = imports.get(imported.name);
    if (glued?.waits) waits.set(i, glued.name);
  });

  // Backwards from the waits to every caller, however far.
  const callers = new Map();
  module.bodies.forEach((code, d) => {
    for (const callee of callees(module, code)) {
      if (!callers.has(callee)) callers.set(callee, []);
      callers.get(callee).push(d + module.imports.length);
    }
  });
  const reaches = new Map([...waits].map(([i, name]) => [i, name]));
  const queue = [...waits.keys()];
  while (queue.length > 0) {
    const f = queue.shift();
    for (const caller of callers.get(f) ?? []) {
      if (!reaches.has(caller)) {
        reaches.set(caller, reaches.get(f));
        queue.push(caller);
      }
    }
  }

  // Only what the program runs counts: the glue's own entry points
  // (dynCall_*) are called from JavaScript, never on the way to a wait.
  const main = module.exports.get(exportOf(glue, '_main'));
  const runs = new Set([main]);
  const forward = [main];
  while (forward.length > 0) {
    const f = forward.shift();
    if (f < module.imports.length) continue;
    for (const callee of callees(module, module.bodies[defined(f)])) {
      if (!runs.has(callee)) {
        runs.add(callee);
        forward.push(callee);
      }
    }
  }

  const unprepared = [];
  for (const [f, wait] of reaches) {
    if (waits.has(f) || !runs.has(f)) continue;
    const code = module.bodies[defined(f)];
    code.forEach(({ op, index, type }, k) => {
      const direct = op === 0x10 && reaches.has(index);
      const indirect =
        op === 0x11 &&
        callees(module, [{ op, type }]).size > 0 &&
        [...callees(module, [{ op, type }])].some((g) => reaches.has(g));
      if (!direct && !indirect) return;
      const checked = code.slice(k + 1, k + 5).some((next) => next.op === 0x23 && next.index === state);
      const callee = op === 0x10 ? (module.names.get(index) ?? index) : 'an indirect call';
      if (!checked) unprepared.push(`${module.names.get(f) ?? `function ${f}`}: ${callee} (on the way to ${wait})`);
    });
  }
  return { waits: [...waits.values()], reaches, main, unprepared };
}

describe('suspending at a wait', () => {
  for (const pageFile of [web.shippedPage, web.fastPage]) {
    const name = pageFile.replace(/.*\//, '');
    test(`${name}: every function on the way to a wait is built to be suspended there`, () => {
      const { waits, reaches, main, unprepared } = analyse(pageFile);
      // The analysis found the waits the program has, and main on their way.
      for (const wait of ['mceval_host_keys', 'mceval_host_pause', 'mceval_host_end']) {
        assert.ok(
          waits.some((found) => found.endsWith(wait)),
          `${wait} is found as a wait`,
        );
      }
      assert.ok(reaches.has(main), 'main is on the way to a wait');
      assert.deepEqual(
        unprepared,
        [],
        'web/asyncify_only.txt lacks the functions these calls are in; ' + 'a build with --profiling-funcs names them',
      );
    });
  }
});
