// One clip of the highlights gallery: its picture, type chips, grade and
// name, and its actions (favourite, rename, add to the editor timeline,
// show in folder, copy, delete). Grid view puts the picture on top, compact
// view makes one list row, and the grouped layout draws it slim. The card
// takes the focus: Enter selects it, and in manage mode Enter and Space
// tick it. A scroll through the gallery draws a few new cards a frame, so a
// card is kept to few elements: its icons are CSS (cardIcons.css), and in
// the grid its actions are made when the pointer or the focus first comes
// to the card and drawn over the picture while either is there.
import { memo, useState, type FocusEvent, type KeyboardEvent, type MouseEvent } from "react";

import { ClipGradeBadge } from "../../../components/ClipGradeBadge";
import { join } from "../../../look";
import { fileUrl } from "../../../services/bridge";
import type { Hero } from "../../../services/catalog";
import { clipGrade, type ClipItem } from "../../../services/notices";
import { CardActions } from "./CardActions";
import { clipDuration, COMPACT_CHIPS, displayName, GRID_CHIPS, heroName, relativeDate, typeChips } from "./cardText";
import { TITLE_MAX, useClipActions, type ClipCardCallbacks } from "./useClipActions";
import "./cardIcons.css";

export type ViewMode = "grid" | "compact";

export interface ClipCardProps extends ClipCardCallbacks {
  clip: ClipItem;
  hero: Hero | undefined;
  viewMode: ViewMode;
  slim: boolean;
  selected: boolean;
  inEditor: boolean;
  manageMode: boolean;
  ticked: boolean;
  onToggleTicked: (id: number) => void;
  onSelect: (id: number) => void;
  onAddToEditor: (clip: ClipItem) => void;
}

// A picture that leaves the page lets go of its decoded image at once: the
// element itself lives on until the page's next garbage collection, and a
// scroll through the gallery passes hundreds of them.
function releaseOnRemoval(img: HTMLImageElement | null) {
  return () => img?.removeAttribute("src");
}

export function Thumbnail({ path, small }: { path: string | null; small?: boolean }) {
  const [failed, setFailed] = useState<string | null>(null);
  let src: string | null = null;
  try {
    src = path ? fileUrl(path) : null;
  } catch {
    src = null;
  }
  if (!src || failed === path) return <div className={join("clip-card__thumb-empty", "card-icon--video", small && "is-small")} />;
  return (
    <img
      ref={releaseOnRemoval}
      className="clip-card__thumb-img"
      src={src}
      alt=""
      loading="lazy"
      decoding="async"
      onError={() => setFailed(path)}
    />
  );
}

function Chips({ clip, max }: { clip: ClipItem; max: number }) {
  const chips = typeChips(clip, max);
  if (chips.length === 0) return null;
  return (
    <span className="clip-card__chips">
      {chips.map((chip, index) => (
        <span key={index} className={join("clip-chip", `chip-${chip.type}`, (chip.type === "death" || chip.type === "more") && "is-muted")}>
          {chip.text}
        </span>
      ))}
    </span>
  );
}

function RenameField({ initial, placeholder, onDone }: { initial: string; placeholder: string; onDone: (draft: string | null) => void }) {
  const [draft, setDraft] = useState(initial);
  const [done, setDone] = useState(false);
  const finish = (value: string | null) => {
    if (done) return;
    setDone(true);
    onDone(value);
  };
  return (
    <input
      className="clip-card__rename"
      aria-label="Clip title"
      value={draft}
      maxLength={TITLE_MAX}
      placeholder={placeholder}
      autoFocus
      onChange={(event) => setDraft(event.target.value)}
      onClick={(event) => event.stopPropagation()}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === "Enter") finish(draft);
        else if (event.key === "Escape") finish(null);
      }}
      onBlur={() => finish(draft)}
    />
  );
}

function ClipCardView(props: ClipCardProps) {
  const { clip, hero, viewMode, slim, selected, inEditor, manageMode, ticked } = props;
  const id = clip.id as number;
  const actions = useClipActions(clip, props);
  const [renaming, setRenaming] = useState(false);
  // Whether the focus is on the card or in it, which draws a grid card's
  // actions. Kept here rather than left to `:focus-within`, which stops
  // matching while the window is not the active one: the Tab that reaches
  // the actions must find them drawn.
  const [focusIn, setFocusIn] = useState(false);
  const onBlur = (event: FocusEvent<HTMLElement>) => {
    if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocusIn(false);
  };
  // A grid card makes its actions when first reached: a scroll makes none.
  const [reached, setReached] = useState(false);
  const grade = clipGrade(clip.impactScore);
  const name = displayName(clip, hero);
  const heroLabel = heroName(hero);
  const compact = viewMode === "compact";
  const isMatch = clip.kind === "match";

  const activate = () => (manageMode ? props.onToggleTicked(id) : props.onSelect(id));
  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || (manageMode && event.key === " ")) {
      event.preventDefault();
      activate();
    }
  };
  const stop = (event: MouseEvent) => event.stopPropagation();

  const heroIcon = !slim && hero?.images?.icon_hero_card && (
    <img className="clip-card__hero-icon" src={hero.images.icon_hero_card} alt="" loading="lazy" />
  );
  const nameRow =
    renaming ? (
      <RenameField
        initial={clip.title ?? ""}
        placeholder={heroLabel ?? "Unknown Hero"}
        onDone={(draft) => {
          setRenaming(false);
          if (draft !== null) actions.rename(draft);
        }}
      />
    ) : (
      (!slim || clip.title) && (
        <span className="clip-card__name" title={clip.title ? (heroLabel ?? undefined) : undefined}>
          {slim ? clip.title : name}
        </span>
      )
    );
  const date = !slim && <span className="clip-card__date">{relativeDate(clip.timestamp)}</span>;
  const checkbox = manageMode && (
    <input
      type="checkbox"
      className="clip-card__tick"
      aria-label={`Select ${name}`}
      checked={ticked}
      onClick={stop}
      onChange={() => props.onToggleTicked(id)}
    />
  );
  const badges = (
    <>
      {isMatch && <span className="clip-card__match-badge">MATCH</span>}
      {clip.pinned && (
        <span className="clip-card__fav-badge card-icon card-icon--star-filled" title="Favourited (never auto-pruned)" />
      )}
    </>
  );
  const actionRow = !manageMode && (compact || reached) && (
    <CardActions
      clip={clip}
      inEditor={inEditor}
      copied={actions.copied}
      onFavourite={actions.toggleFavourite}
      onRename={() => setRenaming(true)}
      onAddToEditor={() => props.onAddToEditor(clip)}
      onFolder={actions.showInFolder}
      onCopy={actions.copyFile}
      onDelete={actions.remove}
    />
  );

  return (
    <article
      className={join(
        "clip-card",
        compact ? "is-compact" : "is-grid",
        slim && "is-slim",
        selected && "is-selected",
        inEditor && "is-in-editor",
        grade && `is-graded grade-${grade.key}`,
        manageMode && "is-manage",
        ticked && "is-ticked",
        clip.pinned && "is-favourited",
        focusIn && "has-focus",
      )}
      data-clip-id={id}
      data-grade-rank={grade?.rank}
      tabIndex={0}
      aria-label={name}
      aria-current={selected || undefined}
      onClick={activate}
      onKeyDown={onKeyDown}
      onFocus={() => {
        setFocusIn(true);
        setReached(true);
      }}
      onPointerEnter={() => setReached(true)}
      onBlur={onBlur}
    >
      {compact ? (
        <div className="clip-card__row">
          {checkbox}
          <div className="clip-card__thumb is-small">
            <Thumbnail path={clip.thumbnailPath} small />
          </div>
          {badges}
          <ClipGradeBadge clip={clip} compact />
          {heroIcon}
          {nameRow}
          <Chips clip={clip} max={COMPACT_CHIPS} />
          <span className="clip-card__duration">{clipDuration(clip.duration)}</span>
          {date}
          {inEditor && <span className="clip-card__in-timeline">In Timeline</span>}
          {actionRow}
        </div>
      ) : (
        <>
          <div className="clip-card__thumb card-icon--play">
            {checkbox}
            <Thumbnail path={clip.thumbnailPath} />
            <span className="clip-card__duration is-overlay">{clipDuration(clip.duration)}</span>
            <span className="clip-card__badges">{badges}</span>
            <span className="clip-card__lower">
              <Chips clip={clip} max={GRID_CHIPS} />
              <ClipGradeBadge clip={clip} />
            </span>
          </div>
          {(heroIcon || nameRow || date) && (
            <div className="clip-card__info">
              {heroIcon}
              {nameRow}
              {date}
            </div>
          )}
          {actionRow}
        </>
      )}
    </article>
  );
}

// Cards render again only when their own clip or flags change; the gallery
// hands them stable callbacks.
export const ClipCard = memo(ClipCardView);
