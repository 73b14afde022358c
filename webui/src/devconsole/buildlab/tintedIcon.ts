// Tinted stat icons are drawn as masks filled with the panel's colour. A
// mask from the asset bucket would need cross-origin headers the bucket may
// not send, so each SVG is fetched once through the program's http_get
// (the bucket is on its allow-list), kept in memory and used as a data
// address, which the page's image policy admits. A failed fetch leaves the
// plain icon.
import { useState } from "react";

import { httpGet } from "../../services/commands";
import { gameAssetUrl } from "../../services/gameAssets";
import { useStandingEffect } from "../../services/useStandingEffect";

const masks = new Map<string, Promise<string | null>>();

export function maskFor(path: string): Promise<string | null> {
  let pending = masks.get(path);
  if (!pending) {
    const url = gameAssetUrl(`/assets-api-res/${path}`);
    pending = url
      ? httpGet(url).then(
          (svg) => (typeof svg === "string" && svg.includes("<svg") ? `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}` : null),
          () => null,
        )
      : Promise.resolve(null);
    masks.set(path, pending);
  }
  return pending;
}

export function useMask(path: string | null, tinted: boolean): string | null {
  const [mask, setMask] = useState<string | null>(null);
  useStandingEffect(
    (run) => {
      if (!path || !tinted) return;
      void maskFor(path).then(run.keep(setMask));
    },
    [path, tinted],
  );
  return mask;
}
