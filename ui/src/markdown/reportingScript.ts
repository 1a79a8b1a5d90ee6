// The script every picture's document runs: it reports the content's size when it changes and
// hands the page the input the picture has no use for (wheel, pinch, presses, Escape), so the
// canvas keeps behaving as one surface. Kept as text: it runs inside the frame, not the page.
export const REPORTING_SCRIPT = `(() => {
  const post = (message) => parent.postMessage(Object.assign({ ramifexPicture: 1 }, message), "*");
  let last = null;
  const measure = () => {
    const root = document.documentElement;
    const body = document.body;
    if (!body) return;
    const width = Math.max(root.scrollWidth, body.scrollWidth);
    let bottom = -Infinity;
    for (const element of body.querySelectorAll("*")) bottom = Math.max(bottom, element.getBoundingClientRect().bottom);
    if (bottom === -Infinity) bottom = body.getBoundingClientRect().bottom;
    const style = getComputedStyle(body);
    const height = bottom + window.scrollY + parseFloat(style.marginBottom) + parseFloat(style.paddingBottom);
    const size = { w: Math.max(1, Math.ceil(width)), h: Math.max(1, Math.ceil(height)), vw: Math.round(window.innerWidth) };
    if (last && last.w === size.w && last.h === size.h && last.vw === size.vw) return;
    last = size;
    post(Object.assign({ kind: "size" }, size));
  };
  let pending = false;
  const schedule = () => {
    if (pending) return;
    pending = true;
    let frame = 0;
    let timer = 0;
    const run = () => {
      if (!pending) return;
      pending = false;
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      measure();
    };
    frame = requestAnimationFrame(run);
    timer = setTimeout(run, 50);
  };
  document.addEventListener("DOMContentLoaded", schedule);
  window.addEventListener("load", schedule);
  window.addEventListener("resize", schedule);
  if (document.fonts) document.fonts.ready.then(schedule);
  if (window.ResizeObserver) {
    const sizes = new ResizeObserver(schedule);
    sizes.observe(document.documentElement);
    const watchBody = () => { if (document.body) sizes.observe(document.body); };
    watchBody();
    document.addEventListener("DOMContentLoaded", watchBody);
  }
  new MutationObserver(schedule).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  schedule();

  const canScroll = (element, dx, dy) => {
    const style = getComputedStyle(element);
    const scrolls = (overflow) => overflow === "auto" || overflow === "scroll";
    if (dy !== 0 && scrolls(style.overflowY)) {
      if (dy < 0 ? element.scrollTop > 0 : element.scrollTop + element.clientHeight < element.scrollHeight - 1) return true;
    }
    if (dx !== 0 && scrolls(style.overflowX)) {
      if (dx < 0 ? element.scrollLeft > 0 : element.scrollLeft + element.clientWidth < element.scrollWidth - 1) return true;
    }
    return false;
  };
  window.addEventListener("wheel", (event) => {
    if (!event.ctrlKey && !event.metaKey) {
      for (let element = event.target; element && element !== document.documentElement; element = element.parentElement) {
        if (element.nodeType === 1 && canScroll(element, event.deltaX, event.deltaY)) return;
        if (element === document.body) break;
      }
    }
    event.preventDefault();
    post({ kind: "wheel", dx: event.deltaX, dy: event.deltaY, mode: event.deltaMode, ctrl: event.ctrlKey,
      meta: event.metaKey, x: event.clientX, y: event.clientY });
  }, { passive: false, capture: true });
  for (const type of ["gesturestart", "gesturechange", "gestureend"]) {
    window.addEventListener(type, (event) => {
      event.preventDefault();
      post({ kind: "gesture", type, scale: event.scale, x: event.clientX, y: event.clientY });
    }, { passive: false });
  }
  window.addEventListener("pointerdown", () => post({ kind: "pointerdown" }), true);
  // A picture goes nowhere: a followed link would make the browser contact its host before
  // the shell refuses the navigation.
  for (const type of ["click", "auxclick"]) {
    window.addEventListener(type, (event) => {
      if (event.target instanceof Element && event.target.closest("a[href], area[href]")) event.preventDefault();
    }, true);
  }
  window.addEventListener("keydown", (event) => {
    if (event.key !== "Escape") return;
    setTimeout(() => { if (!event.defaultPrevented) post({ kind: "escape" }); }, 0);
  });
})();`;
