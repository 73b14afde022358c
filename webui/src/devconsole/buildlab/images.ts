// Pictures of the build lab: catalogue images with their fallbacks, and
// the asset bucket's icons.
import type { CatalogEntry } from "../../services/catalog";
import { gameAssetUrl } from "../../services/gameAssets";

// Ours, in the asset table, for an item or ability the catalogue has no
// picture of.
export const UNKNOWN_ITEM = "/images/items/unknown_item.png";

const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);

export function imageOf(entry: CatalogEntry | null | undefined, keys: readonly string[]): string {
  for (const key of keys) {
    const found = text(entry?.[key]);
    if (found) return found;
  }
  return UNKNOWN_ITEM;
}

export const itemImage = (entry: CatalogEntry | null | undefined) =>
  imageOf(entry, ["shop_image_webp", "image_webp", "image"]);
export const smallItemImage = (entry: CatalogEntry | null | undefined) =>
  imageOf(entry, ["shop_image_small_webp", "image_webp", "image"]);
export const abilityImage = (entry: CatalogEntry | null | undefined) => imageOf(entry, ["image_webp", "image"]);

export const assetIcon = (path: string) => gameAssetUrl(`/assets-api-res/${path}`);
