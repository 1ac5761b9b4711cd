// The layout cases every engine runs (engines.mjs), in WebKitGTK.
import { engineCases } from './engines.mjs';

engineCases('webkit', 'layout');
