// The page's own script inflated where the browser has no inflater of its
// own (DecompressionStream), and run: the page then says that it cannot
// run the program, whose WebAssembly the page holds compressed too, as the
// page's own script says it (run.js). Held as text in the page and run only
// there.
import { gunzipSync, strFromU8 } from 'fflate';
import { heldBytes } from './bytes.js';
import { kHeldPage, runPage } from './held_page.js';

runPage(strFromU8(gunzipSync(heldBytes(kHeldPage))));
