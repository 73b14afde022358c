// The hero's treated portrait; the untreated art when the treatment
// failed, and an empty frame while it runs.
import { useLayoutEffect, useRef, useState } from "react";

import { useHeroPortrait } from "../../workers/useHeroPortrait";
import type { PortraitEnvironment } from "../../workers/portraitRoad";

export interface HeroPortraitProps {
  url: string | null;
  accent: string | null;
  name: string;
  shown: boolean;
  env?: PortraitEnvironment;
}

export function HeroPortrait({ url, accent, name, shown, env }: HeroPortraitProps) {
  const portrait = useHeroPortrait(url, accent, env);
  const frame = useRef<HTMLDivElement | null>(null);
  const [rawFailed, setRawFailed] = useState<string | null>(null);

  useLayoutEffect(() => {
    const holder = frame.current;
    const canvas = portrait.ready ? portrait.canvas : null;
    if (!holder || !canvas) return;
    canvas.classList.add("verdict-portrait__canvas");
    canvas.setAttribute("role", "img");
    canvas.setAttribute("aria-label", name);
    holder.replaceChildren(canvas);
    return () => {
      if (canvas.parentNode === holder) holder.removeChild(canvas);
    };
  }, [portrait, name]);

  const raw = portrait.failed && url && rawFailed !== url;
  return (
    <div
      className={`verdict-portrait${shown ? " is-shown" : ""}`}
      data-road={portrait.road ?? (portrait.failed ? "raw" : "pending")}
    >
      <div className="verdict-portrait__frame" ref={frame} />
      {raw && <img className="verdict-portrait__raw" src={url} alt={name} onError={() => setRawFailed(url)} />}
    </div>
  );
}
