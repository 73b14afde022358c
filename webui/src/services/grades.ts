// The MVP grade scale: a match's MVP score (0 to 100) as a letter grade,
// with the figures the grade tooltips show. The score is taken to one
// decimal first (halves upwards), then the first row it reaches gives the
// grade. The figures are display texts, shown as they stand.
//
//   mvpGrade(score) → row | null; gradeRow(grade); gradeStyleKey(grade)
export interface GradeRow {
  grade: string;
  from: number;
  winRate: string;
  percentile: string;
  description: string;
}

export const GRADE_SCALE: readonly GradeRow[] = [
  { grade: "S+", from: 96.6, winRate: "88.6%", percentile: "Top 0.4%", description: "Godlike" },
  { grade: "S", from: 93.3, winRate: "84.9%", percentile: "Top 1.4%", description: "Exceptional" },
  { grade: "S-", from: 90, winRate: "86.1%", percentile: "Top 2.4%", description: "Exceptional-" },
  { grade: "A+", from: 85, winRate: "80.7%", percentile: "Top 3.8%", description: "Excellent+" },
  { grade: "A", from: 80, winRate: "80.6%", percentile: "Top 6.1%", description: "Excellent" },
  { grade: "A-", from: 75, winRate: "82.5%", percentile: "Top 9.2%", description: "Excellent-" },
  { grade: "B+", from: 70, winRate: "81.1%", percentile: "Top 13.1%", description: "Strong+" },
  { grade: "B", from: 65, winRate: "75.8%", percentile: "Top 17.7%", description: "Strong" },
  { grade: "B-", from: 57.5, winRate: "69.3%", percentile: "Top 24.7%", description: "Strong-" },
  { grade: "C+", from: 50, winRate: "65.1%", percentile: "Top 34.4%", description: "Average+" },
  { grade: "C", from: 45, winRate: "57.9%", percentile: "Top 43.4%", description: "Average" },
  { grade: "C-", from: 40, winRate: "50.2%", percentile: "Top 51.2%", description: "Average-" },
  { grade: "D+", from: 35, winRate: "41.5%", percentile: "Top 59.1%", description: "Weak+" },
  { grade: "D", from: 30, winRate: "40.9%", percentile: "Top 67.3%", description: "Weak" },
  { grade: "D-", from: 25, winRate: "31.3%", percentile: "Top 75.3%", description: "Weak-" },
  { grade: "E+", from: 20, winRate: "25.0%", percentile: "Top 82.9%", description: "Terrible+" },
  { grade: "E", from: 15, winRate: "15.7%", percentile: "Top 89.4%", description: "Terrible" },
  { grade: "E-", from: 10, winRate: "15.6%", percentile: "Top 94.0%", description: "Terrible-" },
  { grade: "F", from: -Infinity, winRate: "10.1%", percentile: "Top 98.0%", description: "Abysmal" },
];

export const toOneDecimal = (score: number): number => Math.round(score * 10) / 10;

export function mvpGrade(score: number | null | undefined): GradeRow | null {
  if (typeof score !== "number" || !Number.isFinite(score)) return null;
  const taken = toOneDecimal(score);
  return GRADE_SCALE.find((row) => taken >= row.from) ?? null;
}

export function gradeRow(grade: string): GradeRow | null {
  return GRADE_SCALE.find((row) => row.grade === grade) ?? null;
}

// S+ → "splus", C- → "cminus", F → "f": the colour class of grade badges.
export function gradeStyleKey(grade: string): string {
  return grade.toLowerCase().replaceAll("+", "plus").replaceAll("-", "minus");
}
