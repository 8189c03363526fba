// The dashboard's bridge, injected at document start into the isolated world "olvet":
// it morphs #root toward each rendered generation and posts the page's events back to
// the native side. Only this world has the message handler, so nothing in the page's own
// world can post. The page is never rebuilt with innerHTML: a field keeps its focus and
// caret across renders.
(() => {
  'use strict';

  const BUBBLING = ['click', 'dblclick', 'mousedown', 'mouseup', 'input', 'change', 'keydown', 'keyup',
    'focusin', 'focusout', 'submit', 'contextmenu'];
  const HOVER = ['mouseenter', 'mouseleave'];
  const LINK_ATTRIBUTES = new Set(['href', 'xlink:href', 'action', 'formaction', 'cite']);
  const SOURCE_ATTRIBUTES = new Set(['src', 'poster']);
  const FORM_FIELDS = new Set(['INPUT', 'TEXTAREA', 'SELECT']);
  const FIELD_SELECTOR = 'input,textarea,select';

  let generation = 0;

  // Where the page's first moments go, on the wall clock as the native side's marks are:
  // the first few only.
  const marks = [];
  function mark(what) {
    if (marks.length < 256) marks.push([what, performance.timeOrigin + performance.now()]);
  }
  mark('bridge began');
  document.addEventListener('DOMContentLoaded', () => {
    mark('document parsed');
    // Every face of the stylesheet at once, while the first render is still on its way:
    // otherwise its text (font-display block) waits for each face it meets as it paints.
    document.fonts.forEach(f => f.load().catch(() => {}));
    document.fonts.ready.then(() => mark('fonts loaded'));
  });
  window.addEventListener('load', () => mark('page loaded'));

  function post(message) {
    try {
      window.webkit.messageHandlers.olvet.postMessage(JSON.stringify(message));
    } catch (e) {
      // The native side is gone (the window is closing).
    }
  }

  // The same rules as the native serializer: the morph drops what it would not write.
  function urlAllowed(url, source) {
    for (let i = 0; i < url.length; i++) {
      const c = url.charCodeAt(i);
      if (c < 0x20 || c === 0x7f) return false;
    }
    const trimmed = url.replace(/^ +| +$/g, '');
    const m = /^([^:/?#\\]*):/.exec(trimmed);
    if (!m) return true;
    const scheme = m[1].toLowerCase();
    if (scheme === 'http' || scheme === 'https' || scheme === 'mailto') return true;
    return source && scheme === 'data' && trimmed.slice(5, 11).toLowerCase() === 'image/';
  }

  function attributeAllowed(name, value) {
    const n = name.toLowerCase();
    if (n.startsWith('on') || n === 'srcdoc' || n === 'srcset') return false;
    if (LINK_ATTRIBUTES.has(n)) return urlAllowed(value, false);
    if (SOURCE_ATTRIBUTES.has(n)) return urlAllowed(value, true);
    return true;
  }

  // The elements that may carry a refused attribute, and the scripts, found by one native
  // selector: every event-handler attribute the engine knows (the on* properties of every
  // element interface it exposes, of Document and of Window) and every URL attribute. A
  // walk over each element from this world costs more than the parse.
  const RISKY = (() => {
    const names = new Set(['href', 'action', 'formaction', 'cite', 'src', 'poster', 'srcdoc', 'srcset']);
    const prototypes = [Document.prototype, Window.prototype, Element.prototype];
    for (const name of Object.getOwnPropertyNames(window)) {
      if (!/^(HTML|SVG|MathML)\w*Element$/.test(name)) continue;
      const type = window[name];
      if (typeof type === 'function' && type.prototype) prototypes.push(type.prototype);
    }
    for (const p of prototypes) {
      for (const key of Object.getOwnPropertyNames(p)) {
        if (/^on[a-z]+$/.test(key)) names.add(key);
      }
    }
    // In any namespace: an SVG link's href is in the XLink namespace.
    return ['script', ...Array.from(names, n => '[*|' + n + ']')].join(',');
  })();

  // The parsed generation, before any of it is used: scripts and refused attributes go.
  function sanitize(content) {
    for (const el of Array.from(content.querySelectorAll(RISKY))) {
      if (el.localName === 'script') {
        el.remove();
        continue;
      }
      for (const name of el.getAttributeNames()) {
        if (!attributeAllowed(name, el.getAttribute(name))) el.removeAttribute(name);
      }
    }
  }

  function keyOf(node) {
    return node.nodeType === Node.ELEMENT_NODE ? node.getAttribute('data-key') : null;
  }

  function sameKind(live, next) {
    if (live.nodeType !== next.nodeType) return false;
    if (live.nodeType !== Node.ELEMENT_NODE) return true;
    return live.namespaceURI === next.namespaceURI && live.localName === next.localName &&
      keyOf(live) === keyOf(next);
  }

  // The values each field posted, oldest first. Renders trail the typing: one that shows a
  // value the focused field posted earlier is the native side catching up, not a change.
  const echoes = new WeakMap();

  function remember(el) {
    if (!FORM_FIELDS.has(el.tagName) || typeof el.value !== 'string') return;
    let list = echoes.get(el);
    if (!list) {
      list = [];
      echoes.set(el, list);
    }
    list.push(el.value);
    if (list.length > 256) list.shift();
  }

  function syncFields(live, next, valueBefore, checkedBefore) {
    if (!FORM_FIELDS.has(live.tagName)) return;
    const focused = live === document.activeElement;
    if (next.hasAttribute('value')) {
      const value = next.getAttribute('value');
      const posted = echoes.get(live);
      const echo = focused && posted ? posted.indexOf(value) : -1;
      if (echo >= 0) {
        posted.splice(0, echo + 1);
      } else if (!(focused && valueBefore === value) && live.value !== value) {
        // A focused field whose rendered value did not change keeps what the user typed.
        live.value = value;
        if (posted) posted.length = 0;
      }
    }
    if (live.type === 'checkbox' || live.type === 'radio') {
      const checked = next.hasAttribute('checked');
      if (!(focused && checkedBefore === checked) && live.checked !== checked) live.checked = checked;
    }
  }

  function patchAttributes(live, next) {
    for (const attr of Array.from(live.attributes)) {
      if (!next.hasAttributeNS(attr.namespaceURI, attr.localName)) {
        live.removeAttributeNS(attr.namespaceURI, attr.localName);
      }
    }
    for (const attr of Array.from(next.attributes)) {
      if (live.getAttributeNS(attr.namespaceURI, attr.localName) !== attr.value) {
        live.setAttributeNS(attr.namespaceURI, attr.name, attr.value);
      }
    }
  }

  function morphNode(live, next) {
    if (live.nodeType !== Node.ELEMENT_NODE) {
      if (live.nodeValue !== next.nodeValue) live.nodeValue = next.nodeValue;
      return;
    }
    // An unchanged subtree without fields (whose live values the morph syncs) is left as
    // it is: one native comparison instead of a walk.
    if (live.isEqualNode(next) && !FORM_FIELDS.has(next.tagName) && next.querySelector(FIELD_SELECTOR) === null) return;
    const valueBefore = live.getAttribute('value');
    const checkedBefore = live.hasAttribute('checked');
    patchAttributes(live, next);
    morphChildren(live, next);
    // After the children: a select's value names one of its new options.
    syncFields(live, next, valueBefore, checkedBefore);
  }

  // Children matched by data-key, else by position; the rest are removed.
  function morphChildren(live, next) {
    const before = Array.from(live.childNodes);
    const keyed = new Map();
    for (const child of before) {
      const key = keyOf(child);
      if (key !== null && !keyed.has(key)) keyed.set(key, child);
    }
    const used = new Set();
    let ref = live.firstChild;
    for (const wanted of Array.from(next.childNodes)) {
      const key = keyOf(wanted);
      let match = null;
      if (key !== null) {
        const candidate = keyed.get(key);
        if (candidate && !used.has(candidate) && sameKind(candidate, wanted)) match = candidate;
      } else {
        let c = ref;
        while (c && (used.has(c) || keyOf(c) !== null)) c = c.nextSibling;
        if (c && sameKind(c, wanted)) match = c;
      }
      if (match) {
        used.add(match);
        if (match === ref) {
          ref = ref.nextSibling;
        } else {
          live.insertBefore(match, ref);
        }
        morphNode(match, wanted);
      } else {
        // The parsed node itself moves in (adopted from the template's document).
        live.insertBefore(wanted, ref);
        used.add(wanted);
      }
    }
    for (const child of before) {
      if (!used.has(child)) child.remove();
    }
  }

  function selectionOf(el) {
    try {
      if (el && typeof el.selectionStart === 'number') return [el.selectionStart, el.selectionEnd, el.selectionDirection];
    } catch (e) {
      // Fields without a caret (checkboxes) throw.
    }
    return null;
  }

  function apply(gen, html) {
    const timed = marks.length < 200;
    if (timed) mark('apply ' + gen + ' began, ' + html.length + ' chars');
    const template = document.createElement('template');
    template.innerHTML = html;
    const content = template.content;
    if (timed) mark('apply ' + gen + ' parsed');
    sanitize(content);
    if (timed) mark('apply ' + gen + ' sanitized');
    const mounts = Array.from(content.querySelectorAll('[data-mount]'));
    // The value attribute of a textarea or a select sets nothing by itself: one drawn new
    // takes its rendered value once it is in the page.
    const fields = Array.from(content.querySelectorAll('textarea[value],select[value]'));
    const root = document.getElementById('root');
    const focused = document.activeElement;
    const selection = selectionOf(focused);
    morphChildren(root, content);
    // A keyed move takes the node out for a moment, which blurs it.
    if (focused && focused !== document.body && focused.isConnected && document.activeElement !== focused) {
      focused.focus({ preventScroll: true });
      if (selection) {
        try {
          focused.setSelectionRange(selection[0], selection[1], selection[2]);
        } catch (e) {
          // The field's type changed.
        }
      }
    }
    for (const el of fields) {
      if (el.isConnected) el.value = el.getAttribute('value');
    }
    // Mount markers run on inserted elements only: a marker matched to a live element stays
    // behind in the template.
    for (const el of mounts) {
      if (el.isConnected && el.getAttribute('data-mount') === 'focus') el.focus({ preventScroll: true });
    }
    if (timed) {
      mark('apply ' + gen + ' morphed');
      // The frame that lays it out and paints it.
      requestAnimationFrame(() => setTimeout(() => mark('apply ' + gen + ' painted'), 0));
    }
    generation = gen;
    // Said on the events' own channel: the native side reads it after every event this
    // page sent from an older generation, whose handlers it keeps until then.
    post({ applied: gen });
    return gen;
  }

  // A render whose markup is the one applied last: the page takes its number, so its events
  // go to that render's handlers, without parsing or morphing the same markup again.
  function relabel(gen) {
    generation = gen;
    post({ applied: gen });
    return gen;
  }

  function disabledOnPath(el) {
    for (let p = el; p && p.nodeType === Node.ELEMENT_NODE; p = p.parentElement) {
      if (p.hasAttribute('disabled')) return true;
    }
    return false;
  }

  function message(el, type, ev, id) {
    const m = { g: generation, h: Number(id), t: type };
    if (type === 'input' || type === 'change') remember(el);
    if (typeof el.value === 'string') m.value = el.value;
    if (typeof el.checked === 'boolean') m.checked = el.checked;
    if (typeof ev.key === 'string') m.key = ev.key;
    const origin = elementOf(ev.target);
    if (origin) m.target = origin.localName;
    if (ev.type === 'wheel') {
      m.dx = ev.deltaX;
      m.dy = ev.deltaY;
      m.at = ev.timeStamp;
    }
    return m;
  }

  function elementOf(target) {
    if (!target) return null;
    return target.nodeType === Node.ELEMENT_NODE ? target : target.parentElement;
  }

  // The walk a bubbling event would take through our handlers, up to #root.
  function bubble(ev) {
    const type = ev.type;
    let el = elementOf(ev.target);
    if (!el || disabledOnPath(el)) return;
    const attribute = 'data-h-' + type;
    for (; el && el.nodeType === Node.ELEMENT_NODE; el = el.parentElement) {
      const id = el.getAttribute(attribute);
      if (id !== null) post(message(el, type, ev, id));
      const prevent = el.getAttribute('data-prevent');
      if (prevent !== null && prevent.split(' ').includes(type)) {
        ev.preventDefault();
        ev.stopPropagation();
        break;
      }
      const stop = el.getAttribute('data-stop');
      if (stop !== null && stop.split(' ').includes(type)) break;
      if (el.id === 'root') break;
    }
  }

  // Entering and leaving do not bubble: only the element itself is told.
  function hover(ev) {
    const el = elementOf(ev.target);
    if (!el || el.nodeType !== Node.ELEMENT_NODE || disabledOnPath(el)) return;
    const id = el.getAttribute('data-h-' + ev.type);
    if (id !== null) post(message(el, ev.type, ev, id));
  }

  // Scrolling does not bubble either: an element that asks is told its scroll offset, at
  // most once a frame, in the event's value.
  const scrolled = new Set();
  function scroll(ev) {
    const el = elementOf(ev.target);
    if (!el || el.nodeType !== Node.ELEMENT_NODE || el.getAttribute('data-h-scroll') === null || scrolled.has(el)) return;
    scrolled.add(el);
    requestAnimationFrame(() => {
      scrolled.delete(el);
      const id = el.getAttribute('data-h-scroll');
      if (id !== null && el.isConnected) post({ g: generation, h: Number(id), t: 'scroll', value: String(Math.round(el.scrollTop)) });
    });
  }

  for (const type of BUBBLING) document.addEventListener(type, bubble, false);
  // Not passive: an element that asks for it keeps the wheel from scrolling the page.
  document.addEventListener('wheel', bubble, { passive: false });
  for (const type of HOVER) document.addEventListener(type, hover, true);
  document.addEventListener('scroll', scroll, true);
  mark('bridge ready');

  Object.defineProperty(window, '__olvet', {
    value: Object.freeze({ apply, relabel, generation: () => generation, marks: () => JSON.stringify(marks) }),
    writable: false,
    configurable: false,
  });
})();
