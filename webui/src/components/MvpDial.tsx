// The MVP dial: a 270° gauge of the seven grade bands whose sweep fills to
// the score while the centre counts the score up and steps through the
// band letters, ending on the full grade when the sweep reaches the final
// band. The sweep's transition and the letter timing share one curve, so a
// letter changes exactly when the sweep passes its band's boundary.
//
//   <MvpDial score={82.3} grade="A" active reducedMotion={false} />
import { useEffect, useState } from "react";

import { easeStandard } from "../services/easing";
import { onFrame, runTimeline } from "../services/frameTicker";
import {
  arcPath,
  bandIndexOf,
  bandMoments,
  DIAL_BANDS,
  DIAL_LETTER_RADIUS,
  DIAL_STROKE,
  NEUTRAL_DIAL_COLOR,
  pointAt,
  TRACK_LENGTH,
} from "../services/mvpDial";
import { useCountUp } from "./useCountUp";
import "./mvpDial.css";

export interface MvpDialProps {
  score: number;
  grade: string;
  active: boolean;
  reducedMotion?: boolean;
  durationMs?: number;
}

interface DialState {
  band: number | null;
  started: boolean;
}

const IDLE: DialState = { band: null, started: false };
const TRACK = arcPath(0, 100);

export function MvpDial({ score, grade, active, reducedMotion = false, durationMs = 2400 }: MvpDialProps) {
  const final = bandIndexOf(score);
  const [state, setState] = useState<DialState>(() => (active && reducedMotion ? { band: final, started: true } : IDLE));

  useEffect(() => {
    if (!active) {
      setState(IDLE);
      return;
    }
    if (reducedMotion) {
      setState({ band: final, started: true });
      return;
    }
    setState(IDLE);
    let cancelMoments: (() => void) | null = null;
    const stopFirst = onFrame((now) => {
      stopFirst();
      setState({ band: 0, started: true });
      const steps = bandMoments(score, durationMs, easeStandard).map(({ band, at }) => ({
        at,
        run: () => setState({ band, started: true }),
      }));
      cancelMoments = runTimeline(steps, now);
    });
    return () => {
      stopFirst();
      cancelMoments?.();
    };
  }, [active, reducedMotion, score, durationMs, final]);

  const shown = useCountUp(score, {
    active: active && state.started,
    durationMs,
    reducedMotion,
    easing: easeStandard,
  });

  const { band, started } = state;
  const color = band === null ? NEUTRAL_DIAL_COLOR : DIAL_BANDS[band].color;
  const letter = band === null ? "?" : band === final && started ? grade : DIAL_BANDS[band].letter;
  const filled = Math.min(100, Math.max(0, score)) / 100;
  const offset = started ? TRACK_LENGTH * (1 - filled) : TRACK_LENGTH;
  const transition = started && !reducedMotion ? `stroke-dashoffset ${durationMs}ms var(--ease-standard)` : "none";

  return (
    <div className="mvp-dial" data-band={band === null ? "" : DIAL_BANDS[band].letter}>
      <svg className="mvp-dial__gauge" viewBox="0 0 200 200" aria-hidden="true">
        {DIAL_BANDS.map((entry, index) => (
          <path
            key={entry.letter}
            className={`mvp-dial__band${index === band ? " is-current" : ""}`}
            d={arcPath(entry.from, entry.to)}
            stroke={entry.color}
            strokeWidth={DIAL_STROKE}
            fill="none"
          />
        ))}
        <path
          className="mvp-dial__sweep"
          d={TRACK}
          stroke={color}
          strokeWidth={DIAL_STROKE}
          fill="none"
          strokeDasharray={TRACK_LENGTH}
          style={{ strokeDashoffset: offset, transition }}
        />
        {DIAL_BANDS.map((entry) => {
          const at = pointAt((entry.from + entry.to) / 2, DIAL_LETTER_RADIUS);
          return (
            <text
              key={entry.letter}
              className="mvp-dial__band-letter"
              x={at.x}
              y={at.y}
              fill={entry.color}
              textAnchor="middle"
              dominantBaseline="central"
            >
              {entry.letter}
            </text>
          );
        })}
      </svg>
      <div className="mvp-dial__centre">
        <span className={`mvp-dial__letter${band === null ? " is-unknown" : ""}`} style={{ color }}>
          {letter}
        </span>
        <span className="mvp-dial__score">{shown.toFixed(1)}</span>
        <span className="mvp-dial__caption">MVP score</span>
      </div>
    </div>
  );
}
