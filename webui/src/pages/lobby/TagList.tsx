// A player's insight tags, each with its icon, label and hover text, styled
// by its tone. An empty list keeps its place in the row.
import {
  Coins,
  Crosshair,
  Eye,
  Flame,
  Gauge,
  HeartPulse,
  Layers,
  Medal,
  Shield,
  Shuffle,
  Skull,
  Snowflake,
  Sprout,
  Swords,
  Target,
  TrendingDown,
  TrendingUp,
  Users,
  Zap,
  type LucideIcon,
} from "lucide-react";

import type { PlayerTag } from "./insights";

const ICONS: Record<string, LucideIcon> = {
  flame: Flame,
  snowflake: Snowflake,
  "trending-up": TrendingUp,
  "trending-down": TrendingDown,
  eye: Eye,
  target: Target,
  layers: Layers,
  shuffle: Shuffle,
  swords: Swords,
  skull: Skull,
  crosshair: Crosshair,
  users: Users,
  gauge: Gauge,
  medal: Medal,
  sprout: Sprout,
  zap: Zap,
  coins: Coins,
  "heart-pulse": HeartPulse,
  shield: Shield,
};

export function TagList({ tags }: { tags: readonly PlayerTag[] }) {
  return (
    <span className="player-tags">
      {tags.map((tag) => {
        const Icon = ICONS[tag.icon];
        return (
          <span key={tag.id} className={`player-tag player-tag--${tag.tone}`} title={tag.title} data-tag={tag.id}>
            {Icon && <Icon className="player-tag__icon" aria-hidden="true" />}
            <span className="player-tag__label">{tag.label}</span>
          </span>
        );
      })}
    </span>
  );
}
