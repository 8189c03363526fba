// The window tests' helpers, injected into the world "olvet" only when the host runs its
// test driver: real DOM events on the page's elements, which travel through the bridge.
(() => {
  'use strict';
  function find(selector) {
    const el = document.querySelector(selector);
    if (!el) throw new Error('no element matches ' + selector);
    return el;
  }
  function mouse(el, type, bubbles) {
    const r = el.getBoundingClientRect();
    el.dispatchEvent(new MouseEvent(type, {
      bubbles, cancelable: true, view: window, button: 0, detail: type === 'dblclick' ? 2 : 1,
      clientX: r.left + r.width / 2, clientY: r.top + r.height / 2,
    }));
  }
  function click(selector) {
    const el = find(selector);
    mouse(el, 'mousedown', true);
    mouse(el, 'mouseup', true);
    mouse(el, 'click', true);
    return true;
  }
  window.__olvet_driver = Object.freeze({
    click,
    dblclick(selector) {
      click(selector);
      click(selector);
      mouse(find(selector), 'dblclick', true);
      return true;
    },
    hover(selector) {
      mouse(find(selector), 'mouseenter', false);
      return true;
    },
    leave(selector) {
      mouse(find(selector), 'mouseleave', false);
      return true;
    },
    input(selector, value) {
      const el = find(selector);
      el.focus();
      el.value = value;
      el.dispatchEvent(new Event('input', { bubbles: true }));
      return true;
    },
    change(selector, value) {
      const el = find(selector);
      if (el.type === 'checkbox' || el.type === 'radio') {
        el.checked = value === 'true';
      } else {
        el.value = value;
      }
      el.dispatchEvent(new Event('change', { bubbles: true }));
      return true;
    },
    key(selector, key) {
      const el = find(selector);
      el.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
      el.dispatchEvent(new KeyboardEvent('keyup', { key, bubbles: true, cancelable: true }));
      return true;
    },
    rect(selector) {
      const r = find(selector).getBoundingClientRect();
      return JSON.stringify({ x: r.left, y: r.top, width: r.width, height: r.height });
    },
  });
})();
