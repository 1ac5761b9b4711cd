// ESLint for the page's JavaScript and its tools and tests (make lint-web).
// Layout is Prettier's (.prettierrc.json); this checks what it cannot.
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['build*/', 'node_modules/'] },
  js.configs.recommended,
  {
    rules: {
      // Hoisted function declarations may call each other; anything else is
      // declared before it is used.
      'no-use-before-define': ['error', { functions: false, classes: true, variables: true }],
      'no-unused-vars': ['error', { caughtErrors: 'none' }],
      'prefer-const': 'error',
      'no-var': 'error',
      // A comparison with null stands for null or undefined.
      eqeqeq: ['error', 'smart'],
      // Control characters are what a terminal and its tests deal in.
      'no-control-regex': 'off',
      // The program's texts hold the full-width space.
      'no-irregular-whitespace': ['error', { skipStrings: true, skipTemplates: true, skipRegExps: true }],
    },
  },
  // The page's modules run in the browser, and touch no global but the
  // test probe (window.mcevalProbe) and the browser's own.
  { files: ['web/page/**/*.js', 'bench/bare_terminal.js'], languageOptions: { globals: globals.browser } },
  { files: ['web/sw.js'], languageOptions: { sourceType: 'script', globals: globals.serviceworker } },
  // The tools, tests and benchmarks run in Node.js; the tests and the
  // benchmark hand functions to the browser to run there.
  { files: ['**/*.mjs'], languageOptions: { globals: { ...globals.node } } },
  { files: ['tests/web/**/*.mjs', 'bench/**/*.mjs'], languageOptions: { globals: { ...globals.browser } } },
];
