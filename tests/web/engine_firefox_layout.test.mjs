// The layout cases every engine runs (engines.mjs), in Firefox ESR.
import { engineCases } from './engines.mjs';

engineCases('firefox', 'layout');
