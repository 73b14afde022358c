// How the Highlights tab reads the `highlights` section of the draft: which
// switches are on, the impact threshold steps, the clip durations and the
// match storage limit, each with the value a missing key stands for.
import type { ClipGrade } from "../../../services/notices/clipGrade";

type Section = Record<string, unknown>;

export const onWhenTrue = (value: unknown) => value === true;
export const onUnlessFalse = (value: unknown) => value !== false;

export interface HighlightSwitch {
  key: string;
  label: string;
  read: (value: unknown) => boolean;
}

export const EVENT_SWITCHES: readonly HighlightSwitch[] = [
  { key: "captureKills", label: "Kills", read: onUnlessFalse },
  { key: "captureDeaths", label: "Deaths", read: onWhenTrue },
  { key: "captureAssists", label: "Assists", read: onUnlessFalse },
  { key: "captureUlts", label: "Ultimates", read: onUnlessFalse },
  { key: "captureParries", label: "Parries", read: onUnlessFalse },
  { key: "captureDamageBursts", label: "Damage Bursts", read: onUnlessFalse },
];

export interface ImpactStep {
  threshold: number;
  label: string;
  // The grade whose colour marks the step; none for "all".
  grade: ClipGrade["key"] | null;
}

export const IMPACT_STEPS: readonly ImpactStep[] = [
  { threshold: 0, label: "Save all events", grade: null },
  { threshold: 120, label: "Impressive & up", grade: "impressive" },
  { threshold: 380, label: "Excellent & up", grade: "excellent" },
  { threshold: 750, label: "Juicy & up", grade: "juicy" },
  { threshold: 1500, label: "Godlike only", grade: "godlike" },
];

// A value that is no step (an older threshold) shows the first step.
export function impactStepIndex(value: unknown): number {
  const threshold = value === undefined || value === null ? 0 : value;
  return Math.max(0, IMPACT_STEPS.findIndex((step) => step.threshold === threshold));
}

export const preDuration = (h: Section) => (typeof h.preDuration === "number" && h.preDuration !== 0 ? h.preDuration : 10);
export const postDuration = (h: Section) => (typeof h.postDuration === "number" ? h.postDuration : 5);
export const matchQuotaGb = (h: Section) =>
  typeof h.maxMatchQuotaGb === "number" && h.maxMatchQuotaGb !== 0 ? h.maxMatchQuotaGb : 50;
