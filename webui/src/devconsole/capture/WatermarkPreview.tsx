// Where recordings burn the watermark in, at each output resolution: three
// sliders over the engine's placement fractions and the image it embeds.
// It writes nothing back; the placement stays the engine's.
import { useState } from "react";

import {
  DEFAULT_RESOLUTION,
  ENGINE_SOURCE,
  placement,
  PREVIEW_WIDTH,
  resolutionOf,
  RESOLUTIONS,
  WATERMARK_DEFAULTS,
} from "./watermark";

type Fractions = { width: number; marginX: number; marginY: number };

function Slider({
  label,
  value,
  min,
  max,
  pixels,
  onChange,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  pixels: number;
  onChange: (value: number) => void;
}) {
  return (
    <label className="dc-slider">
      <span>{label}</span>
      <input type="range" min={min} max={max} step={0.001} value={value} onChange={(e) => onChange(Number(e.target.value))} />
      <span className="dc-slider__value">
        {(value * 100).toFixed(1)}%{"  ·  "}
        {pixels}px
      </span>
    </label>
  );
}

export function WatermarkPreview() {
  const [label, setLabel] = useState(DEFAULT_RESOLUTION);
  const [fractions, setFractions] = useState<Fractions>({ ...WATERMARK_DEFAULTS });
  const output = resolutionOf(label);
  const placed = placement(fractions, output);
  const set = (key: keyof Fractions) => (value: number) => setFractions((was) => ({ ...was, [key]: value }));
  return (
    <div className="dc-watermark">
      <div className="dc-watermark__controls">
        <label>
          Preview resolution{" "}
          <select value={label} onChange={(e) => setLabel(e.target.value)}>
            {RESOLUTIONS.map((r) => (
              <option key={r.label} value={r.label}>
                {r.label} · {r.width}×{r.height}
              </option>
            ))}
          </select>
        </label>
        <button type="button" className="dc-button" onClick={() => setFractions({ ...WATERMARK_DEFAULTS })}>
          Reset to current
        </button>
        <Slider label="Size (width ÷ output width)" value={fractions.width} min={0.02} max={0.25} pixels={placed.width} onChange={set("width")} />
        <Slider label="Left margin (÷ output width)" value={fractions.marginX} min={0} max={0.4} pixels={placed.x} onChange={set("marginX")} />
        <Slider label="Top margin (÷ output height)" value={fractions.marginY} min={0} max={0.4} pixels={placed.y} onChange={set("marginY")} />
        <pre className="dc-watermark__constants">
          {`// ${ENGINE_SOURCE}\nconstexpr float WM_WIDTH_FRAC = ${fractions.width.toFixed(3)}f;\nconstexpr float WM_MARGIN_X_FRAC = ${fractions.marginX.toFixed(3)}f;\nconstexpr float WM_MARGIN_Y_FRAC = ${fractions.marginY.toFixed(3)}f;`}
        </pre>
        <p className="dc-watermark__note">
          Burned in {placed.width}×{placed.height}px at ({placed.x}, {placed.y}) for {output.width}×{output.height}. Paste the
          constants above into <code>{ENGINE_SOURCE}</code> and rebuild — this preview does not write back (placement is
          brand-controlled).
        </p>
      </div>
      <figure
        className="dc-watermark__stage"
        style={{ width: `${PREVIEW_WIDTH}px`, height: `${placed.frameHeight}px` }}
        aria-label={`${output.label} · ${output.width}×${output.height}`}
      >
        <figcaption className="dc-muted">
          {output.label} · {output.width}×{output.height}
        </figcaption>
        <img
          src="/watermark.png"
          alt="watermark"
          className="dc-watermark__image"
          style={{ left: `${fractions.marginX * 100}%`, top: `${fractions.marginY * 100}%`, width: `${fractions.width * 100}%` }}
        />
      </figure>
    </div>
  );
}
