// The two-button switch between the Valve and the PP ladder; every badge
// on the page follows it, and the choice is stored.
//
//   <RankModeToggle label="Showing" />
import { setRankDisplay, useRankDisplay, type RankMode } from "../services/rankDisplay";

const CHOICES: ReadonlyArray<{ mode: RankMode; label: string; title: string }> = [
  { mode: "valve", label: "Valve rank", title: "Show Valve ranks" },
  { mode: "pp", label: "PP rank", title: "Show PP ranks" },
];

export function RankModeToggle({ label }: { label?: string }) {
  const mode = useRankDisplay();
  return (
    <div className="rank-mode-toggle">
      {label && <span className="rank-mode-toggle__label">{label}</span>}
      <div className="rank-mode-toggle__group" role="group" aria-label="Rank display">
        {CHOICES.map((choice) => (
          <button
            key={choice.mode}
            type="button"
            className={`rank-mode-toggle__button${mode === choice.mode ? " is-active" : ""}`}
            title={choice.title}
            aria-pressed={mode === choice.mode}
            onClick={() => void setRankDisplay(choice.mode)}
          >
            {choice.label}
          </button>
        ))}
      </div>
    </div>
  );
}
