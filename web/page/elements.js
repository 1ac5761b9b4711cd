// The page's own elements, looked up where a module needs them. The page
// is built with every one of them in it, so one that is missing, or of
// another kind than its module works with, is a fault of the build: said
// at once, by its name, rather than as a null met later.

/**
 * @template {Element} T
 * @param {string} id
 * @param {new () => T} type
 * @returns {T}
 */
export function elementById(id, type) {
  return ofType(document.getElementById(id), type, `#${id}`);
}

/**
 * @template {Element} T
 * @param {ParentNode} root
 * @param {string} selector
 * @param {new () => T} type
 * @returns {T}
 */
export function elementIn(root, selector, type) {
  return ofType(root.querySelector(selector), type, selector);
}

/**
 * @template {Element} T
 * @param {Element | null} element
 * @param {new () => T} type
 * @param {string} name
 * @returns {T}
 */
function ofType(element, type, name) {
  if (element instanceof type) return element;
  throw new Error(`The page has no ${type.name} ${name}`);
}

// A datum an element of the page is built with (name as in its dataset:
// armedLabel for data-armed-label).
/**
 * @param {HTMLElement} element
 * @param {string} name
 * @returns {string}
 */
export function dataOf(element, name) {
  const value = element.dataset[name];
  if (value === undefined) throw new Error(`The page's ${element.tagName} has no dataset.${name}`);
  return value;
}
