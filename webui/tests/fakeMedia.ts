// Media elements for the editor's tests: jsdom has the elements but plays
// nothing. These keep a clock the test moves, answer play and pause with
// their events, and load "metadata" when the test says so.
export interface MediaState {
  currentTime: number;
  duration: number;
  paused: boolean;
  ended: boolean;
  seeking: boolean;
  readyState: number;
  playbackRate: number;
  volume: number;
  muted: boolean;
  loads: number;
  refusePlay: boolean;
}

const states = new WeakMap<HTMLMediaElement, MediaState>();

export function mediaState(element: HTMLMediaElement): MediaState {
  let state = states.get(element);
  if (!state) {
    state = {
      currentTime: 0,
      duration: Number.NaN,
      paused: true,
      ended: false,
      seeking: false,
      readyState: 0,
      playbackRate: 1,
      volume: 1,
      muted: false,
      loads: 0,
      refusePlay: false,
    };
    states.set(element, state);
  }
  return state;
}

const saved = new Map<string, PropertyDescriptor | undefined>();

function define(name: string, descriptor: PropertyDescriptor) {
  if (!saved.has(name)) saved.set(name, Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, name));
  Object.defineProperty(HTMLMediaElement.prototype, name, { configurable: true, ...descriptor });
}

const fire = (element: HTMLMediaElement, type: string) => element.dispatchEvent(new Event(type));

export function installFakeMedia(): void {
  for (const key of ["currentTime", "playbackRate", "volume", "muted"] as const)
    define(key, {
      get(this: HTMLMediaElement) {
        return mediaState(this)[key];
      },
      set(this: HTMLMediaElement, value: never) {
        mediaState(this)[key] = value;
      },
    });
  for (const key of ["duration", "paused", "ended", "seeking", "readyState"] as const)
    define(key, {
      get(this: HTMLMediaElement) {
        return mediaState(this)[key];
      },
    });
  define("play", {
    value(this: HTMLMediaElement) {
      const state = mediaState(this);
      if (state.refusePlay) return Promise.reject(new DOMException("not allowed", "NotAllowedError"));
      if (state.paused) {
        state.paused = false;
        state.ended = false;
        fire(this, "play");
      }
      return Promise.resolve();
    },
  });
  define("pause", {
    value(this: HTMLMediaElement) {
      const state = mediaState(this);
      if (!state.paused) {
        state.paused = true;
        fire(this, "pause");
      }
    },
  });
  define("load", {
    value(this: HTMLMediaElement) {
      mediaState(this).loads += 1;
    },
  });
}

export function removeFakeMedia(): void {
  for (const [name, descriptor] of saved) {
    if (descriptor) Object.defineProperty(HTMLMediaElement.prototype, name, descriptor);
    else delete (HTMLMediaElement.prototype as unknown as Record<string, unknown>)[name];
  }
  saved.clear();
}

// The element has read its file: it knows its length and can play.
export function loadMetadata(element: HTMLMediaElement, duration: number): void {
  const state = mediaState(element);
  state.duration = duration;
  state.readyState = 4;
  fire(element, "loadedmetadata");
  fire(element, "loadeddata");
}

// Plays `seconds` of media time on a playing element.
export function advance(element: HTMLMediaElement, seconds: number): void {
  const state = mediaState(element);
  if (state.paused) return;
  state.currentTime = Math.min(state.duration, state.currentTime + seconds * state.playbackRate);
  if (state.currentTime >= state.duration) {
    state.paused = true;
    state.ended = true;
    fire(element, "pause");
    fire(element, "ended");
  }
}
