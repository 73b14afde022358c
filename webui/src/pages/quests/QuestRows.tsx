// One row per quest: standard, hidden and tiered.
import { Check, Lock } from "lucide-react";

import type { Quest } from "../../services/types";
import { EssenceIcon } from "./EssenceIcon";
import { compactNumber, isTiered, progressPercent, tieredView } from "./questMath";

const n = (value: unknown, fallback: number) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);

export interface RowProps {
  quest: Quest;
  claiming: boolean;
  onClaim: (quest: Quest) => void;
  // Why nothing can be claimed now (the backend, which takes every claim,
  // cannot be reached): the button stays in view, disabled, with the reason.
  claimBlocked?: string | null;
}

interface ClaimButtonProps {
  amount: number;
  claiming: boolean;
  blocked: string | null | undefined;
  onClick: () => void;
}

function ClaimButton({ amount, claiming, blocked, onClick }: ClaimButtonProps) {
  return (
    <button
      type="button"
      className="quest-claim styled-button variant-primary"
      aria-label={`Claim ${amount} essence`}
      title={blocked ?? undefined}
      disabled={claiming || Boolean(blocked)}
      aria-hidden={claiming || undefined}
      tabIndex={claiming ? -1 : undefined}
      onClick={onClick}
    >
      Claim <EssenceIcon /> {amount}
    </button>
  );
}

function RewardTag({ amount, plus = false }: { amount: number; plus?: boolean }) {
  return (
    <span className="quest-reward" title={`${amount} essence`}>
      <EssenceIcon />
      {plus ? "+" : ""}
      {amount}
    </span>
  );
}

function Bar({ percent }: { percent: number }) {
  return (
    <div className="quest-bar">
      <div className="quest-bar__fill" style={{ width: `${percent}%` }} />
    </div>
  );
}

function StandardRow({ quest, claiming, onClaim, claimBlocked }: RowProps) {
  const progress = n(quest.progress, 0);
  const target = n(quest.target, 1);
  const essence = n(quest.essence, 0);
  const state = quest.status === "claimed" ? "claimed" : quest.status === "complete" ? "complete" : "open";
  return (
    <li className={`quest-row quest-row--${state}`} data-quest-id={quest.questId}>
      <div className="quest-row__head">
        <span className="quest-row__title">{quest.title}</span>
        {state === "claimed" ? (
          <span className="quest-row__done">
            <Check aria-hidden="true" /> Claimed
          </span>
        ) : state === "complete" ? (
          <ClaimButton amount={essence} claiming={claiming} blocked={claimBlocked} onClick={() => onClaim(quest)} />
        ) : (
          <RewardTag amount={essence} />
        )}
      </div>
      <Bar percent={progressPercent(progress, target)} />
      <div className="quest-row__progress">
        {progress}/{target}
      </div>
    </li>
  );
}

const HEAT_TEXT: Record<string, string> = { close: "Getting close…", veryclose: "So close…" };

function HiddenRow({ quest, claiming, onClaim, claimBlocked }: RowProps) {
  const complete = quest.status === "complete";
  const revealed = Boolean(quest.revealed) && Boolean(quest.title);
  const essence = n(quest.essence, 0);
  const target = n(quest.target, 0);
  const last = quest.lastClaimed;
  return (
    <li className={`quest-row quest-row--hidden${complete ? " quest-row--complete" : ""}`} data-quest-id={quest.questId}>
      <div className="quest-row__head">
        <span className="quest-row__title">
          {revealed ? <Check aria-hidden="true" /> : <Lock aria-hidden="true" />}
          {quest.revealed && quest.title ? quest.title : "Hidden Quest"}
        </span>
        {complete ? (
          <ClaimButton amount={essence} claiming={claiming} blocked={claimBlocked} onClick={() => onClaim(quest)} />
        ) : (
          <RewardTag amount={essence} />
        )}
      </div>
      {complete ? (
        <div className="quest-row__progress">
          Complete, ready to claim
          {quest.revealed && target > 0 ? ` ${compactNumber(quest.progress)}/${compactNumber(target)}` : ""}
        </div>
      ) : (
        <div className="quest-row__heat">{HEAT_TEXT[String(quest.heat)] ?? "Just getting started"}</div>
      )}
      {!complete && last?.title && (
        <div className="quest-row__last">
          Last one: {last.title} <RewardTag amount={n(last.essence, 0)} plus />
        </div>
      )}
    </li>
  );
}

function TieredRow({ quest, claiming, onClaim, claimBlocked }: RowProps) {
  const view = tieredView(quest);
  const claimable = n(quest.claimableEssence, 0);
  const unit = view.unit ? ` ${view.unit}` : "";
  return (
    <li className="quest-row quest-row--tiered" data-quest-id={quest.questId}>
      <div className="quest-row__head">
        <span className="quest-row__title">{quest.title}</span>
        {claimable > 0 ? (
          <ClaimButton amount={claimable} claiming={claiming} blocked={claimBlocked} onClick={() => onClaim(quest)} />
        ) : view.maxed ? (
          <span className="quest-row__done">
            <Check aria-hidden="true" /> Maxed
          </span>
        ) : null}
      </div>
      <div className="quest-row__summary">
        {compactNumber(view.progress)}
        {unit}
        {view.next && (
          <span className="quest-row__next">
            {" "}
            next: {compactNumber(view.next.threshold)}
            {unit} for <EssenceIcon /> {view.next.essence}
          </span>
        )}
      </div>
      <div className="quest-tiers">
        <div className="quest-bar">
          <div className="quest-bar__fill" style={{ width: `${view.fill}%` }} />
        </div>
        <span className={`quest-tier__tick quest-tier--${view.progress > 0 ? "reached" : "locked"}`} style={{ left: "0%" }} />
        {view.tiers.map((tier, index) => (
          <div key={index} className={`quest-tier quest-tier--${tier.state}`} style={{ left: `${tier.at}%` }}>
            <span className="quest-tier__label">{compactNumber(tier.threshold)}</span>
            <span className="quest-tier__tick" />
            <span className="quest-tier__reward">
              {tier.state === "claimed" ? <Check aria-hidden="true" /> : <EssenceIcon />}
              {tier.essence}
            </span>
          </div>
        ))}
      </div>
    </li>
  );
}

export function QuestRow(props: RowProps) {
  if (isTiered(props.quest)) return <TieredRow {...props} />;
  if (props.quest.period === "hidden" || props.quest.hidden) return <HiddenRow {...props} />;
  return <StandardRow {...props} />;
}
