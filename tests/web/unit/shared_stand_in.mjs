// The unit tests run the page's modules without a build: the constants the
// page's build takes from the program (mceval:shared) are the stand-in's
// here, the values the tests' cases are worked out for.
import { registerHooks } from 'node:module';

const standIn = new URL('./shared_values.mjs', import.meta.url).href;
registerHooks({
  resolve: (specifier, context, next) =>
    specifier === 'mceval:shared' ? { url: standIn, shortCircuit: true } : next(specifier, context),
});
