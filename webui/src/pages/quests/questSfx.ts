// The claim's two sound cues through WebAudio. A desktop without an audio
// device may refuse the context: that is logged once and the page stays
// silent; nothing else changes.
import { PREFS_CHANGED_EVENT, UserPreferences, type PreferenceStore } from "../../services/prefs";

export const CUES = { pop: "/sounds/quest-lock-pop.ogg", jingle: "/sounds/quest-essence-jingle.ogg" } as const;
export type CueName = keyof typeof CUES;

const DEFAULT_VOLUME = 0.25;

export function questVolume(value: unknown): number {
  if (typeof value !== "number" || Number.isNaN(value)) return DEFAULT_VOLUME;
  return Math.min(1, Math.max(0, value));
}

export const prefersReducedMotion = (): boolean => {
  try {
    return typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
  } catch {
    return false;
  }
};

interface SfxDeps {
  prefs: PreferenceStore;
  createContext: () => AudioContext;
  fetch: (url: string) => Promise<Response>;
  reducedMotion: () => boolean;
}

function defaultContext(): AudioContext {
  const Ctor = window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
  if (!Ctor) throw new Error("WebAudio is not supported");
  return new Ctor();
}

export class QuestSfx {
  private disabled = false;
  private context: AudioContext | null = null;
  private gain: GainNode | null = null;
  private volume: number | null = null;
  private listening = false;
  private cues: Partial<Record<CueName, AudioBuffer>> = {};
  private loading: Promise<void> | null = null;
  private readonly deps: SfxDeps;

  constructor(deps: Partial<SfxDeps> = {}) {
    this.deps = {
      prefs: deps.prefs ?? UserPreferences,
      createContext: deps.createContext ?? defaultContext,
      fetch: deps.fetch ?? ((url) => fetch(url)),
      reducedMotion: deps.reducedMotion ?? prefersReducedMotion,
    };
  }

  private readVolume(): number | null {
    const document = this.deps.prefs.current();
    if (!document) return null;
    const general = document.general as Record<string, unknown> | undefined;
    return questVolume(general?.questSfxVolume);
  }

  // At every claim start.
  async prepare(): Promise<void> {
    if (!this.listening) {
      this.listening = true;
      window.addEventListener(PREFS_CHANGED_EVENT, () => {
        this.volume = this.readVolume() ?? this.volume;
        if (this.gain && this.volume !== null) this.gain.gain.value = this.volume;
      });
    }
    if (this.volume === null) {
      this.volume = this.readVolume();
      if (this.volume === null) {
        try {
          await this.deps.prefs.load();
        } catch {
          // Read below as the default.
        }
        this.volume = this.readVolume() ?? DEFAULT_VOLUME;
      }
    }
    if (this.disabled || this.deps.reducedMotion() || this.volume === 0) return;
    if (!this.context) {
      try {
        this.context = this.deps.createContext();
        this.gain = this.context.createGain();
        this.gain.gain.value = this.volume;
        this.gain.connect(this.context.destination);
      } catch (error) {
        console.warn("[QuestSfx] AudioContext unavailable, sounds disabled:", error);
        this.context = null;
        this.gain = null;
        this.disabled = true;
        return;
      }
    }
    if (!this.loading) this.loading = this.loadCues();
    await this.loading;
  }

  private async loadCues(): Promise<void> {
    const context = this.context!;
    try {
      const entries = await Promise.all(
        (Object.keys(CUES) as CueName[]).map(async (name) => {
          const response = await this.deps.fetch(CUES[name]);
          if (!response.ok) throw new Error(`${CUES[name]}: HTTP ${response.status}`);
          return [name, await context.decodeAudioData(await response.arrayBuffer())] as const;
        }),
      );
      for (const [name, buffer] of entries) this.cues[name] = buffer;
    } catch (error) {
      console.warn("[QuestSfx] cue load failed, sounds disabled:", error);
      this.disabled = true;
    }
  }

  play(name: CueName, rate = 1): void {
    const context = this.context;
    const buffer = this.cues[name];
    if (this.disabled || !context || !this.gain || !buffer || this.deps.reducedMotion() || this.volume === 0) return;
    try {
      if (context.state === "suspended") void context.resume().catch(() => {});
      const source = context.createBufferSource();
      source.buffer = buffer;
      source.playbackRate.value = rate;
      source.connect(this.gain);
      source.start();
    } catch {
      // A cue that cannot play is skipped.
    }
  }

  get contextCreated(): boolean {
    return this.context !== null;
  }
}

export const questSfx = new QuestSfx();
