// jsdom has no window manager: its document never holds the focus. The
// interface's pages run in a focused window unless a test says otherwise
// (services/pageSeen.ts pauses every animation of an unfocused one).
Object.defineProperty(document, "hasFocus", { configurable: true, value: () => true });
