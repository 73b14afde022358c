// The quest panel's arithmetic: accepting a state document, grouping,
// claim outcomes, reset times, compact numbers and the shard split.
import { boundedName } from "../../services/outsideText";
import type { Quest, QuestState } from "../../services/types";

// What the panel shows of the quest document: the members it counts on.
export interface QuestPanelState {
  dailyResetAt: number;
  weeklyResetAt: number;
  claimable: number;
  activeCount: number;
  essenceBalance: number | null;
  quests: Quest[];
  claimError: string | null;
}

export const DEFAULT_QUEST_STATE: QuestPanelState = {
  dailyResetAt: 0,
  weeklyResetAt: 0,
  claimable: 0,
  activeCount: 0,
  essenceBalance: null,
  quests: [],
  claimError: null,
};

// Titles come from the backend: bounded here, once, as a row shows them.
function withBoundedTitles(quest: Quest): Quest {
  const out: Quest = "title" in quest ? { ...quest, title: boundedName(quest.title) } : { ...quest };
  if (quest.lastClaimed) out.lastClaimed = { ...quest.lastClaimed, title: boundedName(quest.lastClaimed.title) };
  return out;
}

// The panel's members, each the document's when it has one (the backend's
// may leave any out), else its default.
export function acceptQuestState(document: QuestState): QuestPanelState {
  return {
    dailyResetAt: document.dailyResetAt ?? DEFAULT_QUEST_STATE.dailyResetAt,
    weeklyResetAt: document.weeklyResetAt ?? DEFAULT_QUEST_STATE.weeklyResetAt,
    claimable: document.claimable ?? DEFAULT_QUEST_STATE.claimable,
    activeCount: document.activeCount ?? DEFAULT_QUEST_STATE.activeCount,
    essenceBalance: document.essenceBalance ?? null,
    quests: (document.quests ?? []).map(withBoundedTitles),
    claimError: document.claimError ?? null,
  };
}

export interface QuestGroups {
  daily: Quest[];
  weekly: Quest[];
  hidden: Quest[];
}

export function groupQuests(quests: readonly Quest[]): QuestGroups {
  const groups: QuestGroups = { daily: [], weekly: [], hidden: [] };
  for (const quest of quests) {
    if (quest?.period === "daily" || quest?.period === "weekly" || quest?.period === "hidden") groups[quest.period].push(quest);
  }
  return groups;
}

const num = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

export const isTiered = (quest: Quest) => quest.kind === "tiered";

// Whether the reply shows the quest as claimed; a quest the reply no longer
// lists counts as claimed.
export function claimedInReply(reply: QuestState, questId: string): boolean {
  const quest = (reply.quests ?? []).find((entry) => entry.questId === questId);
  if (!quest) return true;
  if (isTiered(quest)) return (num(quest.claimedTiers) ?? 0) > 0 && (num(quest.claimableEssence) ?? 0) === 0;
  return quest.status === "claimed";
}

export interface ClaimOutcome {
  ok: boolean;
  credited?: number;
  newBalance?: number;
}

export function claimOutcome(document: QuestState, questId: string, balanceBefore: unknown): ClaimOutcome {
  const credited = num(document.credited);
  const balance = num(document.essenceBalance);
  const ok =
    !document.claimError && (credited !== null ? credited > 0 : claimedInReply(document, questId));
  let amount: number | undefined = credited ?? undefined;
  const before = num(balanceBefore);
  if (credited === null && before !== null && balance !== null && balance > before) amount = balance - before;
  const outcome: ClaimOutcome = { ok };
  if (amount !== undefined) outcome.credited = amount;
  if (balance !== null) outcome.newBalance = balance;
  return outcome;
}

const HOUR = 3600000;
const DAY = 24 * HOUR;
const MINUTE = 60000;

export function resetText(resetAt: number, now: number): string {
  const remaining = resetAt - now;
  if (!(remaining > 0)) return "now";
  if (remaining >= DAY) return `${Math.floor(remaining / DAY)}d ${Math.floor((remaining % DAY) / HOUR)}h`;
  if (remaining >= HOUR) return `${Math.floor(remaining / HOUR)}h ${Math.floor((remaining % HOUR) / MINUTE)}m`;
  return `${Math.max(1, Math.floor(remaining / MINUTE))}m`;
}

function scaled(value: number, unit: number, suffix: string): string {
  const text = (Math.round((value / unit) * 10) / 10).toFixed(1).replace(/\.0$/, "");
  return `${text}${suffix}`;
}

export function compactNumber(value: unknown): string {
  const n = num(value) ?? 0;
  if (Math.abs(n) >= 1_000_000) return scaled(n, 1_000_000, "M");
  if (Math.abs(n) >= 1000) return scaled(n, 1000, "K");
  return n.toLocaleString();
}

export function shardCount(amount: number): number {
  if (amount <= 50) return 4;
  if (amount <= 100) return 5;
  if (amount <= 200) return 6;
  if (amount <= 300) return 7;
  return 8;
}

// Equal truncated shares, the last taking the rest.
export function shardShares(amount: number): number[] {
  const count = shardCount(amount);
  const each = Math.trunc(amount / count);
  const shares = Array.from({ length: count }, () => each);
  shares[count - 1] = amount - each * (count - 1);
  return shares;
}

export const METRIC_UNITS: Readonly<Record<string, string>> = {
  assists: "assists",
  kills: "kills",
  wins: "wins",
  souls_total: "souls",
};

export function progressPercent(progress: unknown, target: unknown): number {
  const p = num(progress) ?? 0;
  const t = num(target) ?? 1;
  if (!(t > 0)) return 0;
  return Math.round(Math.min(100, (p / t) * 100));
}

export interface TierView {
  threshold: number;
  essence: number;
  at: number;
  state: "claimed" | "reached" | "locked";
}

export interface TieredView {
  progress: number;
  full: number;
  fill: number;
  maxed: boolean;
  next: { threshold: number; essence: number } | null;
  tiers: TierView[];
  unit: string;
}

export function tieredView(quest: Quest): TieredView {
  // A step the backend sent without a figure counts it as 0.
  const tiers = (quest.tiers ?? []).map((tier) => ({ threshold: tier.threshold ?? 0, essence: tier.essence ?? 0 }));
  const progress = num(quest.progress) ?? 0;
  const claimed = num(quest.claimedTiers) ?? 0;
  const full = tiers.length ? num(tiers[tiers.length - 1].threshold) || 1 : 1;
  const maxed = tiers.length > 0 && claimed >= tiers.length;
  const nextTier = maxed ? undefined : (tiers[claimed] ?? tiers.find((tier) => tier.threshold > progress));
  return {
    progress,
    full,
    fill: Math.min(100, (progress / full) * 100),
    maxed,
    next: nextTier ? { threshold: nextTier.threshold, essence: nextTier.essence } : null,
    tiers: tiers.map((tier, index) => ({
      threshold: tier.threshold,
      essence: tier.essence,
      at: Math.min(100, (tier.threshold / full) * 100),
      state: index < claimed ? "claimed" : progress >= tier.threshold ? "reached" : "locked",
    })),
    unit: METRIC_UNITS[quest.metric ?? ""] ?? "",
  };
}
