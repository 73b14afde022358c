// The capture settings panels, shared by the settings page's Highlights tab
// (changes staged until its Save) and the developer console (each change
// written at once). See each panel's header for its props.
export { AudioSourcesPanel, type AudioSourcesPanelProps } from "./AudioSourcesPanel";
export {
  immediateSaves,
  useStagedSaves,
  type CaptureConfigState,
  type CaptureSaves,
  type StagedValueFn,
  type StageFn,
} from "./captureConfig";
export { useVideoConfig } from "./videoConfig";
export { VideoSettingsPanel, type VideoSettingsPanelProps } from "./VideoSettingsPanel";
