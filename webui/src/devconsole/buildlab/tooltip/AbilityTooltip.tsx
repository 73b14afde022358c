// The game's own ability tooltip filled with the build lab's values. It
// redraws only when the entry, an earned flag or the display map's
// canonical text changes, so the once-a-second poll leaves it still.
import { memo, type CSSProperties, type ReactNode } from "react";

import { gameAssetUrl } from "../../../services/gameAssets";
import { countRender } from "../../renderCount";
import { canonicalJson, type DisplayValues } from "../derive";
import {
  ASSETS,
  basicProperties,
  catalogueHtml,
  headerAttributes,
  promotedBlocks,
  resolveProperties,
  scalingBadge,
  sectionProperties,
  subHeaderStats,
  TIER_ICON,
  TIER_LABELS,
  tierContent,
  valueText,
  type AbilityEntry,
  type BoxBlock,
  type HeadStat,
  type Resolved,
} from "./tooltipModel";

export interface AbilityTooltipProps {
  entry: AbilityEntry;
  display?: Record<string, DisplayValues>;
  t1Earned?: boolean;
  t2Earned?: boolean;
  t3Earned?: boolean;
}

// Icons from the catalogue are full addresses; our own defaults sit under
// the asset bucket's path.
const iconUrl = (icon: string) => (icon.startsWith(ASSETS) ? gameAssetUrl(icon) : icon);

function Icon({ src, alt = "" }: { src: string; alt?: string }) {
  if (!src) return null;
  const url = iconUrl(src);
  return url ? <img className="bl-tip__icon" src={url} alt={alt} /> : null;
}

function Html({ html, className }: { html: string; className: string }) {
  // Sanitised catalogue markup; see catalogueHtml.
  return <div className={className} dangerouslySetInnerHTML={{ __html: catalogueHtml(html) }} />;
}

function Head({ stats }: { stats: HeadStat[] }) {
  return (
    <>
      {stats.map((s) => (
        <span key={s.key} className="bl-tip__head-stat">
          <Icon src={s.icon} />
          <b>{s.value}</b>
          {s.unit}
        </span>
      ))}
    </>
  );
}

function ImportantBox({ r, style }: { r: Resolved; style?: CSSProperties }) {
  const badge = scalingBadge(r);
  return (
    <div className="bl-tip__box" style={style}>
      {badge ? (
        <div className={`bl-tip__scale${badge.negative ? " is-negative" : ""}`}>
          <img className="bl-tip__icon" src={gameAssetUrl(badge.icon)} alt={badge.text} />
          {badge.factor}
          {badge.difference}
        </div>
      ) : null}
      <Icon src={r.prop.icon ?? ""} />
      <b>{valueText(r.final, 1, r.prop.prefix)}</b>
      {r.prop.postfix ?? ""}
      <div className="bl-tip__box-label">{r.prop.label}</div>
    </div>
  );
}

// All blocks of a section in one grid, one column per box; with a titled
// block the grid has two rows: a title over its own block's columns in
// row 1 and its boxes in row 2, an untitled block's boxes spanning both.
function BoxGrid({ blocks }: { blocks: BoxBlock[] }) {
  const columns = blocks.reduce((n, b) => n + b.boxes.length, 0);
  const titled = blocks.some((b) => b.title);
  const cells: ReactNode[] = [];
  let start = 1;
  blocks.forEach((block, b) => {
    if (block.title) {
      cells.push(
        <div key={`title-${b}`} className="bl-tip__block-title" style={{ gridColumn: `${start} / span ${block.boxes.length}`, gridRow: "1" }}>
          <Html className="bl-tip__block-title-text" html={block.title} />
        </div>,
      );
    }
    block.boxes.forEach((r, i) => {
      const gridRow = !titled ? "1" : block.title ? "2" : "1 / span 2";
      cells.push(<ImportantBox key={`${b}-${r.key}`} r={r} style={{ gridColumn: String(start + i), gridRow }} />);
    });
    start += block.boxes.length;
  });
  return (
    <div
      className="bl-tip__grid"
      data-columns={columns}
      data-rows={titled ? 2 : 1}
      style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`, gridTemplateRows: titled ? "auto auto" : "auto" }}
    >
      {cells}
    </div>
  );
}

function TooltipBody({ entry, display, t1Earned = false, t2Earned = false, t3Earned = false }: AbilityTooltipProps) {
  countRender("ability-tooltip");
  const resolved = resolveProperties(entry, display);
  if (resolved.size === 0) return null;
  const sections = sectionProperties(entry);
  const attributes = headerAttributes(resolved, sections);
  const subs = subHeaderStats(resolved, sections, attributes);
  const earned = [t1Earned, t2Earned, t3Earned];
  return (
    <div className="bl-tip">
      <header className="bl-tip__header">
        <div className="bl-tip__name">{entry.name ?? entry.class_name}</div>
        <div className="bl-tip__head-stats">
          <Head stats={subs} />
          <Head stats={attributes} />
        </div>
      </header>
      {(entry.tooltip_details?.info_sections ?? []).map((section, index) => {
        const blocks = promotedBlocks(section, resolved);
        const basics = basicProperties(section, resolved);
        return (
          <section key={index} className="bl-tip__section">
            {section.loc_string ? <Html className="bl-tip__description" html={section.loc_string} /> : null}
            {blocks.length ? <BoxGrid blocks={blocks} /> : null}
            {basics.map((r) => (
              <div key={r.key} className="bl-tip__basic">
                <Icon src={r.prop.icon ?? ""} />
                <b>{valueText(r.final, r.prop.decimals, r.prop.prefix)}</b>
                {r.prop.postfix ?? ""} <span>{r.prop.label}</span>
              </div>
            ))}
          </section>
        );
      })}
      <footer className="bl-tip__tiers">
        {TIER_LABELS.map((label, tier) => {
          const content = tierContent(entry, tier as 0 | 1 | 2);
          return (
            <div key={label} className={`bl-tip__tier${earned[tier] ? " is-earned" : ""}`}>
              <div className="bl-tip__tier-head">
                <img className="bl-tip__tier-icon" src={gameAssetUrl(ASSETS + TIER_ICON)} alt={earned[tier] ? "Upgrade Earned" : "Ability Point"} />
                {label}
              </div>
              {"html" in content ? (
                <Html className="bl-tip__tier-text" html={content.html} />
              ) : "lines" in content ? (
                content.lines.map((line) => (
                  <div key={line} className="bl-tip__tier-text">
                    {line}
                  </div>
                ))
              ) : (
                <div className="bl-tip__tier-text dc-muted">{content.text}</div>
              )}
            </div>
          );
        })}
      </footer>
    </div>
  );
}

export const AbilityTooltip = memo(
  TooltipBody,
  (a, b) =>
    a.entry === b.entry &&
    Boolean(a.t1Earned) === Boolean(b.t1Earned) &&
    Boolean(a.t2Earned) === Boolean(b.t2Earned) &&
    Boolean(a.t3Earned) === Boolean(b.t3Earned) &&
    canonicalJson(a.display ?? {}) === canonicalJson(b.display ?? {}),
);
