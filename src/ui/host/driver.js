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
  // Every toast text the page has shown, in order: a toast shows for a few seconds only, so
  // a test asks what was shown instead of racing its timer.
  const toastsShown = [];
  const toastTexts = new WeakMap();
  function noteToasts() {
    for (const el of document.querySelectorAll('.toast')) {
      const text = el.textContent;
      if (toastTexts.get(el) === text) continue;
      toastTexts.set(el, text);
      toastsShown.push(text);
    }
  }
  new MutationObserver(noteToasts).observe(document, { childList: true, subtree: true, characterData: true });
  function reportsUnzoomed() {
    const probe = document.createElement('div');
    probe.style.cssText = 'position:fixed;left:0;top:0;zoom:2;visibility:hidden';
    const inner = document.createElement('div');
    inner.style.width = '10px';
    probe.appendChild(inner);
    document.body.appendChild(probe);
    const width = inner.getBoundingClientRect().width;
    probe.remove();
    return width < 15;
  }
  window.__olvet_driver = Object.freeze({
    click,
    toastsShown() {
      noteToasts();
      return toastsShown.slice();
    },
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
    // In the viewport's pixels, where the pointer goes. Under CSS zoom this engine may
    // report rectangles before the zoom: a probe tells, and the ancestors' zoom is applied.
    rect(selector) {
      const el = find(selector);
      const r = el.getBoundingClientRect();
      let zoom = 1;
      if (reportsUnzoomed()) {
        for (let p = el; p && p.nodeType === Node.ELEMENT_NODE; p = p.parentElement) {
          const z = parseFloat(getComputedStyle(p).zoom);
          if (z > 0) zoom *= z;
        }
      }
      return JSON.stringify({ x: r.left * zoom, y: r.top * zoom, width: r.width * zoom, height: r.height * zoom });
    },
  });
})();
