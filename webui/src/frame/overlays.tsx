// The overlays the companion frame keeps mounted. Each feature fills its
// slot here; until then a slot draws nothing. Their code arrives after the
// frame has painted: the tour and the quests panel are fetched when they
// first open, the update prompt and the match verdict (which listen from
// the start) right after the frame mounts.
import { Suspense } from "react";
import type { NavigateFunction } from "react-router";

import { lazyNamed } from "./lazyNamed";

const FirstRunTour = lazyNamed(() => import("../pages/tour/FirstRunTour"), "FirstRunTour");
const QuestsPanel = lazyNamed(() => import("../pages/quests/QuestsPanel"), "QuestsPanel");
const UpdatePrompt = lazyNamed(() => import("../pages/update/UpdatePrompt"), "UpdatePrompt");
const PostMatchVerdict = lazyNamed(() => import("../pages/verdict/PostMatchVerdict"), "PostMatchVerdict");

export interface TourSlotProps {
  open: boolean;
  onClose: () => void;
  navigate: NavigateFunction;
}

export function FirstRunTourSlot({ open, onClose, navigate }: TourSlotProps) {
  if (!open) return null;
  return (
    <Suspense fallback={null}>
      <FirstRunTour isOpen onClose={onClose} navigate={navigate} />
    </Suspense>
  );
}

export function QuestsPanelSlot({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  if (!isOpen) return null;
  return (
    <Suspense fallback={null}>
      <QuestsPanel isOpen onClose={onClose} />
    </Suspense>
  );
}

export function UpdatePromptSlot() {
  return (
    <Suspense fallback={null}>
      <UpdatePrompt />
    </Suspense>
  );
}

export function PostMatchVerdictSlot() {
  return (
    <Suspense fallback={null}>
      <PostMatchVerdict />
    </Suspense>
  );
}

export { AccountSection as AccountSectionSlot } from "./AccountSection";
