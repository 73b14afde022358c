// The stat column: the weapon, vitality and spirit panels, each stat with
// its breakdown on hover or focus, and the spirit power box.
import { HoverTooltip } from "../../components";
import type { Hero } from "../../services/catalog";
import type { Contribution, Surface } from "./derive";
import { assetIcon } from "./images";
import { PANELS, panelStats, STAT_DEFS, statLabel, statValueText, type Panel } from "./stats";
import { useMask } from "./tintedIcon";

const PANEL_BG: Record<Panel, string> = {
  weapon: "/images/items/tooltip_bg_weapon.webp",
  vitality: "/images/items/tooltip_bg_vitality.webp",
  spirit: "/images/items/tooltip_bg_spirit.webp",
};
const PANEL_TINT: Record<Panel, string> = {
  weapon: "var(--weapon-color-medium)",
  vitality: "var(--armor-color-bright)",
  spirit: "var(--spirit)",
};

function StatIcon({ statKey, panel, greyed }: { statKey: string; panel: Panel; greyed: boolean }) {
  const statDef = STAT_DEFS[statKey];
  const mask = useMask(statDef?.icon ?? null, Boolean(statDef?.tinted));
  if (!statDef?.icon) return <span className="bl-stat__icon" />;
  if (mask) {
    return (
      <span
        className="bl-stat__icon bl-stat__icon--tinted"
        style={{
          WebkitMaskImage: `url("${mask}")`,
          maskImage: `url("${mask}")`,
          backgroundColor: greyed ? "rgba(237, 237, 222, 0.35)" : PANEL_TINT[panel],
        }}
      />
    );
  }
  const url = assetIcon(statDef.icon);
  return url ? <img className={`bl-stat__icon${greyed ? " is-greyed" : ""}`} src={url} alt="" /> : <span className="bl-stat__icon" />;
}

export function contributionValue(c: Contribution): string {
  const percent = c.kind === "percentage" || c.kind === "multiplier_percentage_change";
  const value = percent ? `${c.value > 0 ? "+" : ""}${c.value}%` : String(c.value);
  return c.resolvedFlat !== undefined && c.resolvedFlat !== null ? `${value} (≈${c.resolvedFlat})` : value;
}
export const contributionKind = (kind: string | undefined) =>
  (kind ?? "").replace("_percentage_change", "").replace("percentage", "%");

function Breakdown({ statKey, rows }: { statKey: string; rows: Contribution[] }) {
  return (
    <div className="bl-breakdown">
      <div className="bl-breakdown__title">{statLabel(statKey)}</div>
      {rows.map((row, index) => (
        <div key={index} className="bl-breakdown__row">
          <span>{row.source}</span>
          <b>{contributionValue(row)}</b>
          <span className="dc-muted">{contributionKind(row.kind)}</span>
        </div>
      ))}
    </div>
  );
}

function StatItem({ statKey, panel, surface }: { statKey: string; panel: Panel; surface: Surface }) {
  const value = surface.stats[statKey];
  const greyed = typeof value !== "number" || value === 0;
  const rows = surface.breakdown[statKey] ?? [];
  const item = (
    <div className={`bl-stat${greyed ? " is-greyed" : ""}`} data-stat={statKey} tabIndex={rows.length ? 0 : undefined}>
      <StatIcon statKey={statKey} panel={panel} greyed={greyed} />
      <b className="bl-stat__value">{statValueText(statKey, value)}</b>
      <span className="bl-stat__label">{statLabel(statKey)}</span>
    </div>
  );
  if (!rows.length) return item;
  return (
    <HoverTooltip content={<Breakdown statKey={statKey} rows={rows} />} position="right" interactionDelay={60} focusable>
      {item}
    </HoverTooltip>
  );
}

export function StatPanels({ hero, surface }: { hero: Hero | null; surface: Surface }) {
  const power = surface.stats.ETechPower;
  return (
    <div className="bl-stats">
      {PANELS.map((panel) => (
        <section
          key={panel}
          className={`bl-panel bl-panel--${panel}`}
          aria-label={`${panel} stats`}
          style={{ backgroundImage: `url("${PANEL_BG[panel]}")` }}
        >
          <div className="bl-panel__grid">
            {panelStats(hero, panel).map((key) => (
              <StatItem key={key} statKey={key} panel={panel} surface={surface} />
            ))}
          </div>
          {panel === "spirit" ? (
            <div className="bl-impact">
              <div className="bl-impact__title">Spirit Power Impact</div>
              <div className="bl-impact__value">
                {assetIcon("icons/keystat_spirit.png") ? <img src={assetIcon("icons/keystat_spirit.png")} alt="Spirit Power" /> : null}
                <b>{typeof power === "number" ? Math.round(power) : 0}</b> Spirit Power
              </div>
              <div className="dc-muted">Increases the effectiveness of Abilities and Items</div>
            </div>
          ) : null}
        </section>
      ))}
    </div>
  );
}
