// The one road from the interface to the program: the shell injects
// `window.__QM__` into the main window before any of our scripts run. Every
// command wrapper, event subscription and window operation goes through
// `invoke` and `subscribe` here, so tests can put a fake shell in its place.

export type Json = unknown;
export type Unsubscribe = () => void;

export interface ShellBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, callback: (payload: unknown) => void): Promise<Unsubscribe>;
  fileUrl?(path: string): string;
  readonly platform: string;
  // The outside services as this run of the program reaches them (its
  // environment may move them), each an origin without a trailing "/".
  readonly hosts?: Readonly<Partial<Record<"siteOrigin" | "gameAssetsOrigin" | "gameAssetsBucketOrigin", string>>>;
}

declare global {
  interface Window {
    __QM__?: ShellBridge;
  }
}

// Outside the program (a plain browser, a unit test without a fake shell)
// every call fails the same way the shell reports a missing channel.
const unavailable: ShellBridge = {
  invoke: () => Promise.reject("command channel unavailable"),
  listen: () => Promise.reject("command channel unavailable"),
  platform: "unknown",
};

function shell(): ShellBridge {
  return (typeof window !== "undefined" && window.__QM__) || unavailable;
}

// A command without arguments still sends an empty object: the program's
// argument decoder expects one.
export function invoke<T = Json>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return shell().invoke(cmd, args) as Promise<T>;
}

// The handler gets the payload alone. Resolves to the function that removes
// this one handler.
export function subscribe<T = Json>(event: string, handler: (payload: T) => void): Promise<Unsubscribe> {
  return shell().listen(event, (payload) => handler(payload as T));
}

// The program's origin of an outside service, when it names one.
export function programHost(name: keyof NonNullable<ShellBridge["hosts"]>): string | null {
  const value = shell().hosts?.[name];
  return typeof value === "string" && /^https?:\/\/[A-Za-z0-9.-]+(:\d{1,5})?$/.test(value) ? value : null;
}

// The operating system as the program reports it; the interface never reads
// the user agent.
export function platform(): string {
  return shell().platform;
}

// The address under which the shell serves a file of the local disk (clip
// videos, thumbnails).
export function fileUrl(path: string): string {
  const bridge = shell();
  if (bridge.fileUrl) return bridge.fileUrl(path);
  return "qm-asset://localhost/" + encodeURIComponent(path);
}

// A subscription held until `stop`: the handler hears nothing after it, and
// a subscription that arrives once its owner has stopped is removed at once.
// `made` settles when the shell has answered the listen (rejecting with its
// refusal), so an owner that must not miss a push reads the state after it.
export interface HeldSubscription {
  stop: Unsubscribe;
  made: Promise<void>;
}

export function holdSubscription<T = Json>(event: string, handler: (payload: T) => void): HeldSubscription {
  let gone = false;
  let unlisten: Unsubscribe | null = null;
  const made = subscribe<T>(event, (payload) => {
    if (!gone) handler(payload);
  }).then((fn) => {
    if (gone) fn();
    else unlisten = fn;
  });
  return {
    made,
    stop: () => {
      gone = true;
      if (unlisten) {
        unlisten();
        unlisten = null;
      }
    },
  };
}

// The subscription pattern every component follows: subscribe when active,
// keep the unsubscribe function when it arrives, and call it on the way out;
// if the owner is already gone when it arrives, call it at once.
export function subscribeWhileMounted<T = Json>(event: string, handler: (payload: T) => void): Unsubscribe {
  const held = holdSubscription(event, handler);
  held.made.catch(() => {
    // Without the subscription the feature simply receives no pushes.
  });
  return held.stop;
}
