// Turning a player's item entries into the slots a card or a scoreboard
// row draws, with the game data catalogue's entries.
import type { Item } from "../../services/catalog";

export interface SlotItem {
  item: Item;
  enhanced: boolean;
  gameTime: number;
}

type Entry = number | { itemId?: number; isEnhanced?: boolean; gameTime?: number } | null | undefined;

function parse(entry: Entry): { itemId: number; enhanced: boolean; gameTime: number } | null {
  if (typeof entry === "number") return { itemId: entry, enhanced: false, gameTime: 0 };
  if (entry && typeof entry === "object" && typeof entry.itemId === "number")
    return { itemId: entry.itemId, enhanced: entry.isEnhanced === true, gameTime: entry.gameTime ?? 0 };
  return null;
}

// Entries known to the catalogue that are not abilities, in the given order.
export function shopItems(entries: readonly Entry[] | null | undefined, itemsById: Record<number, Item>): SlotItem[] {
  return (entries ?? []).flatMap((entry) => {
    const parsed = parse(entry);
    const item = parsed ? itemsById[parsed.itemId] : undefined;
    if (!parsed || !item || item.type === "ability") return [];
    return [{ item, enhanced: parsed.enhanced, gameTime: parsed.gameTime }];
  });
}

// The full scoreboard's build: entries whose catalogue entry has a slot
// type, in purchase order.
export function buildItems(entries: readonly Entry[] | null | undefined, itemsById: Record<number, Item>): SlotItem[] {
  return (entries ?? [])
    .flatMap((entry) => {
      const parsed = parse(entry);
      const item = parsed ? itemsById[parsed.itemId] : undefined;
      if (!parsed || !item || item.item_slot_type === undefined || item.item_slot_type === null) return [];
      return [{ item, enhanced: parsed.enhanced, gameTime: parsed.gameTime }];
    })
    .sort((a, b) => a.gameTime - b.gameTime);
}

export function itemPicture(item: Item): string | null {
  for (const key of ["shop_image_small", "shop_image", "image"]) {
    const value = item[key];
    if (typeof value === "string" && value !== "") return value;
  }
  return null;
}
