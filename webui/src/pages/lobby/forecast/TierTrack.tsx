// A statistic on the six-band scale E to S: three bands at a time around
// the current one, filled up to the player's position, the value needed
// for each band above it, and a tooltip (hover or keyboard focus) listing
// them all. `ExplainedGauge` is the explainer's simpler picture of it.
import { useEffect, useState, type CSSProperties } from "react";

import { HoverTooltip } from "../../../components/HoverTooltip";
import {
  bandIndexAt,
  FORECAST_BANDS,
  formatForecastValue,
  POSITION_MAX,
  POSITION_MIN,
  valueAtPosition,
  type Bounds,
  type ForecastBand,
} from "./forecastMath";

const NO_BAND = "#4a5568";
const VISIBLE = 3;
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export interface TierTrackProps {
  label: string;
  position: number | null;
  current: number | null;
  bands?: readonly ForecastBand[];
  bounds: Bounds | null;
  format?: (value: number | null) => string;
  lowerIsBetter?: boolean;
}

export function TierTrack({
  label,
  position,
  current,
  bands = FORECAST_BANDS,
  bounds,
  format = formatForecastValue,
  lowerIsBetter = false,
}: TierTrackProps) {
  // Armed one frame after the first draw, so the first position animates in.
  const [armed, setArmed] = useState(false);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setArmed(true));
    return () => cancelAnimationFrame(frame);
  }, []);

  const empty = position === null;
  const shown = empty ? 0 : clamp(position, 0, 100);
  const state = empty ? "empty" : position > 100 ? "over" : position < 0 ? "under" : "within";
  const currentBand = empty ? -1 : bandIndexAt(shown);
  const band = currentBand >= 0 ? bands[currentBand] : null;
  const fill = band ? clamp((shown - band.start) / (band.end - band.start), 0, 1) : 0;
  const first = clamp(currentBand - 1, 0, bands.length - VISIBLE);
  const thresholds = bands.map((b) => valueAtPosition(bounds, b.start));

  const track = (
    <div
      className={`tier-track tier-track--${state}${armed ? " is-armed" : ""}`}
      style={{ "--track-accent": band?.colour ?? NO_BAND } as CSSProperties}
      data-label={label}
      data-band={band?.letter ?? ""}
      data-position={empty ? "" : String(Math.round(shown))}
    >
      <div className="tier-track__head">
        <span className="tier-track__label">{label}</span>
        <span className="tier-track__value">{current === null ? "" : format(current)}</span>
      </div>
      <div className="tier-track__window">
        <div className="tier-track__strip" style={{ transform: `translateX(-${(first * 100) / bands.length}%)`, width: `${(bands.length * 100) / VISIBLE}%` }}>
          {bands.map((b, i) => {
            const level = i < currentBand ? 1 : i === currentBand ? fill : 0;
            return (
              <div key={b.letter} className={`tier-track__band${i === currentBand ? " is-current" : ""}`} data-letter={b.letter}>
                <span className="tier-track__threshold">{i === 0 ? "" : format(thresholds[i])}</span>
                <span className="tier-track__bar">
                  <span
                    className="tier-track__fill"
                    style={{ width: `${(armed ? level : 0) * 100}%`, background: b.colour }}
                  />
                  {i === currentBand && <span className="tier-track__marker" style={{ left: `${(armed ? fill : 0) * 100}%` }} />}
                </span>
                <span
                  className={`tier-track__letter${b.darkText && i <= currentBand ? " is-dark" : ""}`}
                  style={{ background: i <= currentBand ? b.colour : undefined }}
                >
                  {b.letter}
                </span>
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
  if (!bounds) return track;
  return (
    <HoverTooltip
      position="top"
      content={
        <span className="tier-tooltip">
          <span className="tier-tooltip__label">{lowerIsBetter ? `${label} (lower is better)` : label}</span>
          <span className="tier-tooltip__hint">Value needed to reach each tier</span>
          {bands.map((b, i) => (
            <span key={b.letter} className="tier-tooltip__row">
              <span className="tier-tooltip__letter" style={{ color: b.colour }}>
                {b.letter}
              </span>
              <span>{format(thresholds[i])}</span>
            </span>
          ))}
        </span>
      }
    >
      {track}
    </HoverTooltip>
  );
}

export interface ExplainedGaugeProps {
  label: string;
  markerPct: number;
  current: number | null;
  values: Partial<Record<ForecastBand["letter"], number>>;
  format?: (value: number | null) => string;
}

const bandCentre = (b: ForecastBand) => (b.start + b.end) / 2;

export function ExplainedGauge({ label, markerPct, current, values, format = formatForecastValue }: ExplainedGaugeProps) {
  const marker = clamp(markerPct, POSITION_MIN, POSITION_MAX);
  const held = clamp(markerPct, 0, 100);
  const active = held >= 100 ? FORECAST_BANDS.length - 1 : bandIndexAt(held);
  const state = markerPct > 100 ? "over" : markerPct < 0 ? "under" : "within";
  return (
    <div className={`explained-gauge explained-gauge--${state}`} data-active={FORECAST_BANDS[active].letter}>
      <span className="explained-gauge__label">{label}</span>
      <div className="explained-gauge__boxes">
        {FORECAST_BANDS.map((b, i) => (
          <span
            key={b.letter}
            className={`explained-gauge__box${i === active ? " is-active" : ""}${b.darkText ? " is-dark" : ""}`}
            style={{ width: `${b.end - b.start}%`, background: b.colour }}
          >
            {b.letter}
          </span>
        ))}
        <span className="explained-gauge__marker" style={{ left: `${marker}%` }}>
          {current === null ? "–" : format(current)}
        </span>
      </div>
      <div className="explained-gauge__values">
        {FORECAST_BANDS.map((b) => (
          <span key={b.letter} style={{ left: `${bandCentre(b)}%` }}>
            {values[b.letter] === undefined ? "–" : format(values[b.letter] ?? null)}
          </span>
        ))}
      </div>
    </div>
  );
}
