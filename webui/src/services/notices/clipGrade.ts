// The named grades of a clip's impact score: the first row whose minimum
// the score reaches.
export interface ClipGrade {
  key: "godlike" | "juicy" | "excellent" | "impressive";
  label: string;
  min: number;
  rank: number;
}

export const CLIP_GRADES: readonly ClipGrade[] = [
  { key: "godlike", label: "Godlike", min: 1500, rank: 4 },
  { key: "juicy", label: "Juicy", min: 750, rank: 3 },
  { key: "excellent", label: "Excellent", min: 380, rank: 2 },
  { key: "impressive", label: "Impressive", min: 120, rank: 1 },
];

export function clipGrade(score: unknown): ClipGrade | null {
  if (typeof score !== "number" || Number.isNaN(score)) return null;
  return CLIP_GRADES.find((grade) => score >= grade.min) ?? null;
}
