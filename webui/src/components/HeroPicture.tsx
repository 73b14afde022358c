// A hero's picture from the catalogue, or a neutral placeholder when the
// hero is unknown or the picture does not load.
import { useState } from "react";

import type { Hero } from "../services/catalog";
import "./pictures.css";

export function heroPictureUrl(hero: Hero | undefined, kind: "card" | "minimap"): string | null {
  const images = hero?.images ?? {};
  const keys = kind === "card" ? ["icon_hero_card", "minimap_image_webp", "minimap_image"] : ["minimap_image_webp", "minimap_image", "icon_hero_card"];
  for (const key of keys) {
    const value = images[key];
    if (typeof value === "string" && value !== "") return value;
  }
  return null;
}

export function HeroPicture({ hero, kind, className }: { hero: Hero | undefined; kind: "card" | "minimap"; className?: string }) {
  const [failed, setFailed] = useState<string | null>(null);
  const url = heroPictureUrl(hero, kind);
  const name = typeof hero?.name === "string" ? hero.name : "Unknown";
  if (!url || failed === url)
    return <span className={["hero-picture", "hero-picture--placeholder", className].filter(Boolean).join(" ")} aria-hidden="true" />;
  return (
    <img
      className={["hero-picture", className].filter(Boolean).join(" ")}
      src={url}
      alt={name}
      onError={() => setFailed(url)}
    />
  );
}
