// The overlays the companion frame keeps mounted. Each feature fills its
// slot here; until then a slot draws nothing.
import type { NavigateFunction } from "react-router";

export interface TourSlotProps {
  open: boolean;
  onClose: () => void;
  navigate: NavigateFunction;
}

export function FirstRunTourSlot(_props: TourSlotProps) {
  return null;
}

export function UpdatePromptSlot() {
  return null;
}

export { PostMatchVerdict as PostMatchVerdictSlot } from "../pages/verdict/PostMatchVerdict";
export { QuestsPanel as QuestsPanelSlot } from "../pages/quests/QuestsPanel";
export { AccountSection as AccountSectionSlot } from "./AccountSection";
