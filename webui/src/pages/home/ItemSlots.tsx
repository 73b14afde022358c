// A row of item slots: the items given, then empty slots up to `slots`.
// More items than slots are all shown, in a denser layout.
import { useState } from "react";

import { padToSlots } from "../../services/matches";
import { itemPicture, type SlotItem } from "./items";

export function ItemSlots({ items, slots = 12, className }: { items: SlotItem[]; slots?: number; className?: string }) {
  const dense = items.length > slots;
  const filled = padToSlots(items, slots);
  return (
    <div className={["item-slots", dense ? "item-slots--dense" : "", className].filter(Boolean).join(" ")}>
      {filled.map((entry, index) =>
        entry ? (
          <ItemSlot key={index} entry={entry} />
        ) : (
          <span key={index} className="item-slot item-slot--empty" aria-hidden="true" />
        ),
      )}
    </div>
  );
}

function ItemSlot({ entry }: { entry: SlotItem }) {
  const name = typeof entry.item.name === "string" ? entry.item.name : "Item";
  const title = entry.enhanced ? `${name} (Enhanced)` : name;
  const [failed, setFailed] = useState(false);
  const picture = failed ? null : itemPicture(entry.item);
  return (
    <span className={`item-slot${entry.enhanced ? " item-slot--enhanced" : ""}`} title={title} data-item-id={entry.item.id}>
      {picture ? (
        <img src={picture} alt={title} onError={() => setFailed(true)} />
      ) : (
        <span className="item-slot__name">{name.slice(0, 2)}</span>
      )}
      {entry.enhanced && <span className="item-slot__enhanced" aria-hidden="true" />}
    </span>
  );
}
