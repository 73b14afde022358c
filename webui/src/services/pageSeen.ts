// Whether anyone can see the page move: the window shown (not hidden to the
// tray, not minimised: WebKit turns both into the page's visibility) and
// holding the focus (a window left open on a second screen while the game
// has it is not watched). While it is unseen nothing animates: the shared
// frame loop and the canvases that run their own wait, and the root gets
// `qm-unseen`, under which every CSS animation is paused (look.css).
import { FeedStore } from "./stores/feedStore";

export type SeenListener = (seen: boolean) => void;

export const UNSEEN_CLASS = "qm-unseen";

export class PageSeen {
  private readonly state: FeedStore<boolean>;

  constructor(
    private readonly doc: Document = document,
    win: Window = window,
  ) {
    this.state = new FeedStore(this.read());
    const update = () => this.update();
    doc.addEventListener("visibilitychange", update);
    win.addEventListener("focus", update);
    win.addEventListener("blur", update);
    win.addEventListener("pageshow", update);
    this.mark(this.seen());
  }

  seen = (): boolean => this.state.getSnapshot();

  // Called with each change; the returned function stops it.
  subscribe(listener: SeenListener): () => void {
    return this.state.subscribe(() => listener(this.seen()));
  }

  private read(): boolean {
    return this.doc.visibilityState === "visible" && this.doc.hasFocus();
  }

  // The root is marked before anyone hears of the change.
  private update(): void {
    const now = this.read();
    if (now === this.seen()) return;
    this.mark(now);
    this.state.set(now);
  }

  private mark(seen: boolean): void {
    this.doc.documentElement?.classList.toggle(UNSEEN_CLASS, !seen);
  }
}

let shared: PageSeen | null = null;

// The page's one watcher, made on first use.
export function pageSeen(): PageSeen {
  shared ??= new PageSeen();
  return shared;
}
