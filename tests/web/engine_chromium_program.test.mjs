// The program cases every engine runs (engines.mjs), in Chromium.
import { engineCases } from './engines.mjs';

engineCases('chromium', 'program');
