// "Refresh & repair": fill in what stored clips lack and score the ones
// that have events but no score, reload the library, and publish the
// outcome no sooner than 600 ms after the start, so a quick repair still
// reads as one.
import { useCallback, useEffect, useRef, useState } from "react";

import { clipBackfillMeta, clipRescore } from "../../../services/commands";
import { errorText } from "../../../services/notices";

export const REPAIR_FLOOR_MS = 600;

type RepairOutcome = { ok: true; repaired: number; rescored: number } | { ok: false; error: string };
export type RepairResult = RepairOutcome & { at: number };

const countOf = (value: unknown) => (typeof value === "number" && value > 0 ? value : 0);

export function repairNote(result: RepairResult): string {
  if (!result.ok) return "Repair failed. Check the logs.";
  const parts: string[] = [];
  if (result.repaired > 0) parts.push(`${result.repaired} clip${result.repaired === 1 ? "" : "s"} repaired`);
  if (result.rescored > 0) parts.push(`${result.rescored} rescored`);
  return parts.length > 0 ? parts.join(", ") : "Library checked, nothing needed repair";
}

export function useRepair(reload: () => Promise<void>) {
  const [running, setRunning] = useState(false);
  const [result, setResult] = useState<RepairResult | null>(null);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const repair = useCallback(async () => {
    setRunning(true);
    setResult(null);
    const started = Date.now();
    let outcome: RepairOutcome;
    try {
      const [filled, scored] = await Promise.all([clipBackfillMeta(), clipRescore()]);
      outcome = { ok: true, repaired: countOf(filled), rescored: countOf(scored) };
    } catch (failure) {
      console.error("[HighlightsPage] clip repair failed:", failure);
      outcome = { ok: false, error: errorText(failure) };
    }
    await reload();
    const left = REPAIR_FLOOR_MS - (Date.now() - started);
    if (left > 0) await new Promise((resolve) => setTimeout(resolve, left));
    if (!alive.current) return;
    setResult({ ...outcome, at: Date.now() });
    setRunning(false);
  }, [reload]);

  return { running, result, repair };
}
