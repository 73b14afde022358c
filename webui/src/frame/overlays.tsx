// The overlays the companion frame keeps mounted. Each feature fills its
// slot here; until then a slot draws nothing.
import type { NavigateFunction } from "react-router";

import { FirstRunTour } from "../pages/tour/FirstRunTour";

export interface TourSlotProps {
  open: boolean;
  onClose: () => void;
  navigate: NavigateFunction;
}

export function FirstRunTourSlot({ open, onClose, navigate }: TourSlotProps) {
  return <FirstRunTour isOpen={open} onClose={onClose} navigate={navigate} />;
}

export { UpdatePrompt as UpdatePromptSlot } from "../pages/update/UpdatePrompt";

export { PostMatchVerdict as PostMatchVerdictSlot } from "../pages/verdict/PostMatchVerdict";
export { QuestsPanel as QuestsPanelSlot } from "../pages/quests/QuestsPanel";
export { AccountSection as AccountSectionSlot } from "./AccountSection";
