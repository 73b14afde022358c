// Calls `notify` once, on the first animation frame. A window that is still
// hidden gets no animation frames, so there it fires as soon as the current
// task ends instead.
export function onFirstPaint(notify: () => void, doc: Document = document): void {
  let sent = false;
  const once = () => {
    if (sent) return;
    sent = true;
    notify();
  };
  requestAnimationFrame(once);
  if (doc.visibilityState !== "visible") setTimeout(once, 0);
}
