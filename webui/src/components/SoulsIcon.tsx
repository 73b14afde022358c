// The souls icon from the game-assets service; a plain glyph in the souls
// colour when the picture cannot be loaded.
import { useState } from "react";

import { gameAssetUrl, SOULS_ICON_PATH } from "../services/gameAssets";
import "./pictures.css";

export function SoulsIcon({ className }: { className?: string }) {
  const [failed, setFailed] = useState(false);
  const url = gameAssetUrl(SOULS_ICON_PATH);
  if (failed || !url) return <span className={["souls-glyph", className].filter(Boolean).join(" ")} aria-hidden="true" />;
  return (
    <img className={["souls-icon", className].filter(Boolean).join(" ")} src={url} alt="" onError={() => setFailed(true)} />
  );
}
