// The build lab's data: the live player, the catalogue's entries for him,
// and the build-lab surface polled once a second while the game is
// attached. An identical surface keeps the old object, so nothing redraws;
// detaching or leaving stops the polling and drops a late reply.
import { useMemo, useRef, useState } from "react";

import { useHeroesById, useItemsByClassName, type Hero, type Item } from "../../services/catalog";
import { buildlabSurface } from "../../services/commands";
import { useLive, type LiveFeed } from "../../services/live";
import type { LivePlayer } from "../../services/types";
import { useStandingEffect } from "../../services/useStandingEffect";
import { boonCount, canonicalJson, EMPTY_SURFACE, groundOf, surfaceOf, type Ground, type LiveModifier, type Surface } from "./derive";

export const POLL_MS = 1000;

export interface BuildLabData {
  attached: boolean;
  inMatch: boolean;
  player: LivePlayer | null;
  players: LivePlayer[];
  hero: Hero | null;
  items: Item[];
  activeSlots: Set<number>;
  boons: number;
  surface: Surface;
  ground: Ground | null;
}

export const modifiersOf = (player: LivePlayer | null | undefined): LiveModifier[] =>
  Array.isArray(player?.modifiers) ? (player.modifiers as LiveModifier[]) : [];

export function useBuildLab(slot?: number, feed?: LiveFeed): BuildLabData {
  const live = useLive(feed);
  const heroes = useHeroesById();
  const catalogItems = useItemsByClassName();
  const [surface, setSurface] = useState<Surface>(EMPTY_SURFACE);
  const lastText = useRef<string | null>(null);
  const attached = live.attached;

  useStandingEffect((run) => {
    if (!attached) {
      lastText.current = null;
      setSurface(EMPTY_SURFACE);
      return;
    }
    const poll = () => {
      buildlabSurface(slot ?? -1).then(
        run.keep((reply: unknown) => {
          const next = surfaceOf(reply);
          const text = canonicalJson(next);
          if (text === lastText.current) return;
          lastText.current = text;
          setSurface(next);
        }),
        // The last surface stays; the next poll tries again.
        run.keep((error: unknown) => console.warn("[BuildLab] buildlab_surface failed:", error)),
      );
    };
    poll();
    const timer = setInterval(poll, POLL_MS);
    return () => clearInterval(timer);
  }, [attached, slot]);

  const player = useMemo(() => {
    const players = live.players;
    if (slot !== undefined) {
      const bySlot = players.find((p) => p.slot === slot);
      if (bySlot) return bySlot;
    }
    return players.find((p) => p.is_local) ?? null;
  }, [live.players, slot]);

  const hero = player && typeof player.hero_id === "number" ? ((heroes as Record<number, Hero>)[player.hero_id] ?? null) : null;
  const items = useMemo(
    () =>
      (player?.items ?? [])
        .map((held) => (catalogItems as Record<string, Item>)[held.name])
        .filter((item): item is Item => Boolean(item)),
    [player?.items, catalogItems],
  );
  const modifiers = modifiersOf(player);
  const activeSlots = useMemo(() => {
    const timedSources = new Set(modifiers.filter((m) => typeof m.remaining === "number").map((m) => m.source));
    return new Set(items.flatMap((item, index) => (timedSources.has(item.class_name) ? [index] : [])));
  }, [items, modifiers]);

  return {
    attached,
    inMatch: live.inMatch,
    player,
    players: live.players,
    hero,
    items,
    activeSlots,
    boons: boonCount(hero, player?.level),
    surface,
    ground: player ? groundOf(player, modifiers) : null,
  };
}
