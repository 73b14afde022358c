// The quest state the program answers and pushes with `quests`.
export type QuestPeriod = "daily" | "weekly" | "hidden";
export type QuestHeat = "distant" | "close" | "veryclose";

export interface QuestTier {
  threshold: number;
  essence: number;
}

export interface Quest {
  questId: string;
  period?: QuestPeriod | string;
  kind?: "tiered" | string;
  title?: string;
  status?: "complete" | "claimed" | string;
  essence?: number;
  progress?: number;
  target?: number;
  hidden?: boolean;
  revealed?: boolean;
  heat?: QuestHeat | string;
  tiers?: QuestTier[];
  claimedTiers?: number;
  completedTiers?: number;
  claimableEssence?: number;
  metric?: string;
  lastClaimed?: { title?: string; essence?: number } | null;
  [field: string]: unknown;
}

export interface QuestState {
  generatedAt: number;
  dailyKey: string;
  weeklyKey: string;
  dailyResetAt: number;
  weeklyResetAt: number;
  claimable: number;
  activeCount: number;
  essenceBalance: number | null;
  quests: Quest[];
  claimError: string | null;
  // Only in a claim's reply.
  credited?: number;
}
