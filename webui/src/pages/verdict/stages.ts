// The verdict's reveal sequence: each stage's start in ms after the
// screen opens, and the gap between two statistic lines.
export const STAGES = [
  { name: "backdrop", at: 0 },
  { name: "portrait", at: 300 },
  { name: "header", at: 600 },
  { name: "stats", at: 1000 },
  { name: "hush", at: 2500 },
  { name: "grade", at: 2750 },
  { name: "verdict", at: 4100 },
  { name: "performed", at: 4500 },
  { name: "bars", at: 4900 },
] as const;

export type StageName = (typeof STAGES)[number]["name"];

export const ALL_STAGES: ReadonlySet<StageName> = new Set(STAGES.map((stage) => stage.name));
export const NO_STAGES: ReadonlySet<StageName> = new Set();

export const STATS_AT = 1000;
export const STAT_LINE_GAP_MS = 105;
