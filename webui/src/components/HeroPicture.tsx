// A hero's picture from the catalogue, or a neutral placeholder when the
// hero is unknown or the picture does not load.
import { useState } from "react";

import type { Hero } from "../services/catalog";
import "./pictures.css";
import "./heroPictureNamed.css";

export function heroPictureUrl(hero: Hero | undefined, kind: "card" | "minimap"): string | null {
  const images = hero?.images ?? {};
  const keys = kind === "card" ? ["icon_hero_card", "minimap_image_webp", "minimap_image"] : ["minimap_image_webp", "minimap_image", "icon_hero_card"];
  for (const key of keys) {
    const value = images[key];
    if (typeof value === "string" && value !== "") return value;
  }
  return null;
}

// Where the caller knows the game's own name of the hero (`fallbackName`),
// a hero without a picture (no catalogue, a picture that does not load) is
// shown by name rather than as a blank.
export function HeroPicture({ hero, kind, className, fallbackName }: {
  hero: Hero | undefined;
  kind: "card" | "minimap";
  className?: string;
  fallbackName?: string | null;
}) {
  const [failed, setFailed] = useState<string | null>(null);
  const url = heroPictureUrl(hero, kind);
  const known = typeof hero?.name === "string" && hero.name !== "" ? hero.name : null;
  const name = known ?? "Unknown";
  if (!url || failed === url) {
    const named = known ?? (typeof fallbackName === "string" && fallbackName.trim() !== "" ? fallbackName : null);
    if (fallbackName !== undefined && named)
      return (
        <span className={["hero-picture", "hero-picture--placeholder", "hero-picture-named", className].filter(Boolean).join(" ")} title={named}>
          {named}
        </span>
      );
    return <span className={["hero-picture", "hero-picture--placeholder", className].filter(Boolean).join(" ")} aria-hidden="true" />;
  }
  return (
    <img
      className={["hero-picture", className].filter(Boolean).join(" ")}
      src={url}
      alt={name}
      onError={() => setFailed(url)}
    />
  );
}
