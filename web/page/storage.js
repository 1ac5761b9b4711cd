// The browser's storage of small values (localStorage), which a browser
// may refuse (settings, a sandboxed frame) or be short of room in: a
// refused read is no value, a refused write is said by its result.

// The value kept under key, or null.
/**
 * @param {string} key
 * @returns {string | null}
 */
export function readKept(key) {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

// Keeps value under key (null: none); whether it was kept.
/**
 * @param {string} key
 * @param {string | null} value
 * @returns {boolean}
 */
export function keep(key, value) {
  try {
    if (value === null) window.localStorage.removeItem(key);
    else window.localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}
