// The program's factory in the page's script: not in parentheses once
// bundled, which V8 would take for a function to compile at once, with the
// page's script, before its first frame.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { transform } from 'esbuild';
import { bundleOptions, lazilyCompiledFactory } from '../../../web/assemble.mjs';

// The shapes emscripten gives a modularized program's glue: older releases
// (Debian's) and newer ones.
const glues = [
  [
    'a factory function',
    'var createMceval = (() => {\n  var _scriptDir = undefined;\n  return (\nfunction(createMceval) {\n' +
      '  createMceval = createMceval || {};\n  return createMceval.ready\n}\n);\n})();\nexport default createMceval;\n',
  ],
  [
    'an async factory function',
    'var createMceval = (() => {\n  var _scriptName = undefined;\n  return (\nasync function(moduleArg = {}) {\n' +
      '  var moduleRtn;\n  return moduleRtn;\n}\n);\n})();\nexport default createMceval;\n',
  ],
];

const bundled = async (glue) =>
  (await transform(glue, { minify: bundleOptions.minify, target: bundleOptions.target, format: 'esm' })).code;

for (const [name, glue] of glues) {
  test(`${name}: bundled without the parentheses V8 compiles at once`, async () => {
    assert.match(await bundled(glue), /return\(\s*(async\s*)?function/, 'the glue as emscripten writes it');
    const code = await bundled(lazilyCompiledFactory(glue));
    assert.doesNotMatch(code, /\(\s*(async\s*)?function/);
    assert.match(code, /return (async )?function/);
  });
}

test('the factory behaves as before', async () => {
  const [, glue] = glues[0];
  const url = `data:text/javascript,${encodeURIComponent(await bundled(lazilyCompiledFactory(glue)))}`;
  const { default: createMceval } = await import(url);
  const options = { ready: 'the promise' };
  assert.equal(createMceval(options), 'the promise');
});
