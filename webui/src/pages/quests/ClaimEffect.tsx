// The card over the panel during a claim: the eye-shaped lock, the quest's
// title, a status line and the reward.
import type { RefObject } from "react";

import { EssenceIcon } from "./EssenceIcon";
import { isTiered } from "./questMath";
import type { ClaimEffect as Effect, ClaimPhase } from "./useClaim";

const LOCK_STATE: Record<ClaimPhase, string> = {
  mounted: "idle",
  reveal: "idle",
  lifting: "lifting",
  open: "open",
  flying: "open",
  settling: "open",
  drop: "drop",
};

export function claimStatusText(effect: Effect): string {
  const quest = effect.quest;
  if (!isTiered(quest)) return "Complete";
  const tiers = Array.isArray(quest.tiers) ? quest.tiers.length : 0;
  return (quest.completedTiers ?? 0) >= tiers ? "Weekly complete" : "Tier complete";
}

export function ClaimEffectCard({ effect, pupil }: { effect: Effect; pupil: RefObject<HTMLSpanElement | null> }) {
  const quest = effect.quest;
  const hiddenProgress = (quest.period === "hidden" || quest.hidden) && (quest.target ?? 0) > 0;
  return (
    <div
      className={`claim-effect claim-effect--${effect.phase}`}
      data-phase={effect.phase}
      onClick={(event) => event.stopPropagation()}
    >
      <div className={`claim-lock claim-lock--${LOCK_STATE[effect.phase]}`} aria-hidden="true">
        <svg className="claim-lock__shackle" viewBox="0 0 40 24" width="56" height="34">
          <path d="M8 24V14a12 12 0 0 1 24 0v10" fill="none" stroke="currentColor" strokeWidth="4" />
        </svg>
        <svg className="claim-lock__eye" viewBox="0 0 64 36" width="88" height="50">
          <path d="M2 18C12 4 52 4 62 18 52 32 12 32 2 18Z" fill="#101010" stroke="currentColor" strokeWidth="3" />
        </svg>
        <span ref={pupil} className="claim-lock__pupil" />
      </div>
      <div className="claim-effect__title">{quest.title ?? "Hidden Quest"}</div>
      <div className="claim-effect__status">
        {claimStatusText(effect)}
        {hiddenProgress ? ` ${quest.progress ?? 0}/${quest.target}` : ""}
      </div>
      <div className="claim-effect__reward">
        <EssenceIcon /> {effect.amount}
      </div>
    </div>
  );
}
