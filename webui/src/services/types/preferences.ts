// The `Preferences` document stored under the setting "preferences". Every
// section is open: keys this build does not know survive every save.
export type PostMatchVerdict = "animated" | "instant" | "off";
export type UiScaleName = "small" | "medium" | "large";

export interface GeneralPreferences {
  autoStartOnGameLaunch: boolean;
  hardwareAcceleration: boolean;
  ftueCompleted: boolean;
  exitOnClose: boolean;
  closeBehaviorRemembered: boolean;
  rankDisplay: string;
  questSfxVolume: number;
  releaseChannel: string;
  // Older documents hold a boolean here.
  postMatchVerdict: PostMatchVerdict | boolean | string;
  [key: string]: unknown;
}

export interface DisplayPreferences {
  defaultMonitor: number;
  defaultSize: string;
  customWidth: number;
  customHeight: number;
  defaultPosition: string;
  customX: number | null;
  customY: number | null;
  uiScale: UiScaleName | string;
  [key: string]: unknown;
}

export interface HighlightPreferences {
  enabled: boolean;
  autoCaptureEnabled: boolean;
  captureKills: boolean;
  captureDeaths: boolean;
  captureAssists: boolean;
  captureUlts: boolean;
  captureParries: boolean;
  captureDamageBursts: boolean;
  individualClips: boolean;
  smartHighlights: boolean;
  minClipImpact: number;
  galleryLayout: string;
  filterPresets: unknown[];
  audioMixer: Record<string, unknown>;
  playbackVolume: number;
  audioPanelCollapsed: boolean;
  resolution: string;
  fps: number;
  bitrate: string | number;
  encoder: string;
  recordMic: boolean;
  audioCapture: string;
  preDuration: number;
  postDuration: number;
  maxQuotaGb: number;
  recordFullMatch: boolean;
  maxMatchQuotaGb: number;
  [key: string]: unknown;
}

export interface HotkeyPreferences {
  toggle_overlay: string;
  manual_record_toggle: string;
  [action: string]: string;
}

export interface SocialPreferences {
  discordRichPresence: boolean;
  onlyWhenInGame: boolean;
  showHeroName: boolean;
  showMatchStatus: boolean;
  showProfileButton: boolean;
  showQuillmarshButton: boolean;
  liveGamePush: boolean;
  [key: string]: unknown;
}

export interface Preferences {
  // A stored null replaces a whole section; readers guard for it.
  general: GeneralPreferences;
  display: DisplayPreferences;
  highlights: HighlightPreferences;
  hotkeys: HotkeyPreferences;
  social: SocialPreferences;
  support: Record<string, unknown>;
  [section: string]: unknown;
}

export type PreferenceSection = Exclude<keyof Preferences, number>;
