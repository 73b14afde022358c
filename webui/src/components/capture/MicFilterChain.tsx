// "Mic filters": the microphone's filter chain, processed top to bottom,
// and the live microphone test that plays the chain as shown.
import { ChevronDown, ChevronUp, Circle, CircleCheckBig, Mic, Square, Trash2 } from "lucide-react";
import { useState } from "react";

import { join } from "../../look";
import type { MicFilterEntry } from "../../services/types";
import { LfgDropdown } from "../LfgDropdown";
import { StyledButton } from "../StyledButton";
import { MicLevelMeter } from "./MicLevelMeter";
import {
  filterKind,
  leftNumber,
  MIC_FILTERS,
  newFilterEntry,
  numberText,
  paramValue,
  shownParams,
  swapped,
  typedNumber,
  type ChoiceParam,
  type FilterKind,
  type FilterParam,
  type NumberParam,
} from "./micFilters";
import { PanelError } from "./CapturePanel";
import { useMicTest } from "./useMicTest";

function NumberControl({ param, value, disabled, onChange }: { param: NumberParam; value: number; disabled: boolean; onChange: (next: number) => void }) {
  // What is typed and not applied yet; null shows the value.
  const [typed, setTyped] = useState<string | null>(null);
  const leave = () => {
    if (typed === null) return;
    const next = leftNumber(param, typed);
    setTyped(null);
    if (next !== null && next !== value) onChange(next);
  };
  return (
    <div className="mic-param__number">
      <input
        className="text-field mic-param__box"
        type="text"
        inputMode="decimal"
        aria-label={param.label}
        disabled={disabled}
        value={typed ?? numberText(param, value)}
        onChange={(event) => {
          setTyped(event.target.value);
          const next = typedNumber(param, event.target.value);
          if (next !== null) onChange(next);
        }}
        onBlur={leave}
        onKeyDown={(event) => {
          if (event.key === "Enter") event.currentTarget.blur();
        }}
      />
      <span className="mic-param__unit">{param.unit}</span>
      <input
        type="range"
        min={param.min}
        max={param.max}
        step={param.step}
        value={value}
        aria-label={`${param.label} slider`}
        disabled={disabled}
        onChange={(event) => {
          setTyped(null);
          onChange(Number(event.target.value));
        }}
      />
    </div>
  );
}

function ParamControl({ param, entry, disabled, onChange }: { param: FilterParam; entry: MicFilterEntry; disabled: boolean; onChange: (value: number | string) => void }) {
  const value = paramValue(entry, param);
  return (
    <div className="mic-param">
      <span className="mic-param__label">{param.label}</span>
      {param.kind === "choice" ? (
        <LfgDropdown
          prefix=""
          label={param.label}
          className="setting-select"
          options={[...(param as ChoiceParam).options]}
          value={String(value)}
          onChange={onChange}
          disabled={disabled}
        />
      ) : (
        <NumberControl param={param} value={Number(value)} disabled={disabled} onChange={onChange} />
      )}
    </div>
  );
}

interface EntryProps {
  kind: FilterKind;
  entry: MicFilterEntry;
  expanded: boolean;
  first: boolean;
  last: boolean;
  disabled: boolean;
  onChange: (entry: MicFilterEntry) => void;
  onToggleExpand: () => void;
  onMove: (direction: -1 | 1) => void;
  onRemove: () => void;
}

function FilterEntry({ kind, entry, expanded, first, last, disabled, onChange, onToggleExpand, onMove, onRemove }: EntryProps) {
  const params = shownParams(kind, entry);
  return (
    <li className={join("mic-filter", !entry.enabled && "is-off", expanded && "is-expanded")} data-filter={kind.id}>
      <div className="mic-filter__head">
        <button
          type="button"
          className="icon-button mic-filter__enable"
          title={entry.enabled ? "Disable (keeps settings)" : "Enable"}
          aria-label={entry.enabled ? "Disable (keeps settings)" : "Enable"}
          aria-pressed={entry.enabled}
          disabled={disabled}
          onClick={() => onChange({ ...entry, enabled: !entry.enabled })}
        >
          {entry.enabled ? <CircleCheckBig aria-hidden="true" /> : <Circle aria-hidden="true" />}
        </button>
        <button type="button" className="mic-filter__label" title={kind.hint} aria-expanded={expanded} onClick={onToggleExpand}>
          {kind.label}
        </button>
        <button type="button" className="icon-button" title="Move up (processes earlier)" aria-label="Move up (processes earlier)"
          disabled={disabled || first} onClick={() => onMove(-1)}>
          <ChevronUp aria-hidden="true" />
        </button>
        <button type="button" className="icon-button" title="Move down (processes later)" aria-label="Move down (processes later)"
          disabled={disabled || last} onClick={() => onMove(1)}>
          <ChevronDown aria-hidden="true" />
        </button>
        <button type="button" className="icon-button" title="Remove filter" aria-label="Remove filter" disabled={disabled}
          onClick={onRemove}>
          <Trash2 aria-hidden="true" />
        </button>
      </div>
      {expanded && (
        <div className="mic-filter__params">
          {params.length === 0 ? (
            <p className="setting-note">{kind.hint}</p>
          ) : (
            params.map((param) => (
              <ParamControl key={param.key} param={param} entry={entry} disabled={disabled}
                onChange={(value) => onChange({ ...entry, settings: { ...entry.settings, [param.key]: value } })} />
            ))
          )}
        </div>
      )}
    </li>
  );
}

export function MicFilterChain({ filters, onChange, disabled }: { filters: MicFilterEntry[]; onChange: (next: MicFilterEntry[]) => void; disabled: boolean }) {
  const [expanded, setExpanded] = useState<number | null>(null);
  const test = useMicTest(filters, disabled);
  // Chain positions of the entries this build knows; the others stay in
  // the chain untouched.
  const shown = filters.flatMap((entry, index) => (filterKind(entry.id) ? [index] : []));
  const addable = MIC_FILTERS.filter((kind) => !filters.some((entry) => entry.id === kind.id));

  const replace = (index: number, entry: MicFilterEntry) => onChange(filters.map((old, at) => (at === index ? entry : old)));
  const move = (place: number, direction: -1 | 1) => {
    const from = shown[place];
    const to = shown[place + direction];
    if (to === undefined) return;
    onChange(swapped(filters, from, to));
    setExpanded(to);
  };

  return (
    <section className={join("mic-filters", disabled && "is-disabled")} aria-label="Mic filters">
      <h4 className="mic-filters__title">Mic filters</h4>
      {shown.length === 0 ? (
        <p className="setting-note">No filters, so the mic records as-is. Filters process top to bottom, like OBS Studio.</p>
      ) : (
        <ol className="mic-filters__list">
          {shown.map((index, place) => (
            <FilterEntry
              key={`${filters[index].id}-${index}`}
              kind={filterKind(filters[index].id)!}
              entry={filters[index]}
              expanded={expanded === index}
              first={place === 0}
              last={place === shown.length - 1}
              disabled={disabled}
              onChange={(entry) => replace(index, entry)}
              onToggleExpand={() => setExpanded((was) => (was === index ? null : index))}
              onMove={(direction) => move(place, direction)}
              onRemove={() => {
                onChange(filters.filter((_, at) => at !== index));
                setExpanded(null);
              }}
            />
          ))}
        </ol>
      )}
      {addable.length > 0 && (
        <LfgDropdown
          prefix=""
          label="Add filter"
          className="setting-select mic-filters__add"
          options={[{ value: "", label: "+ Add filter…" }, ...addable.map((kind) => ({ value: kind.id, label: kind.label }))]}
          value=""
          disabled={disabled}
          onChange={(id) => {
            const kind = filterKind(id);
            if (!kind) return;
            onChange([...filters, newFilterEntry(kind)]);
            setExpanded(filters.length);
          }}
        />
      )}
      <div className="mic-test">
        <StyledButton className="mic-test__button" onClick={test.toggle} disabled={disabled || test.starting} active={test.testing}>
          {test.testing ? <Square aria-hidden="true" /> : <Mic aria-hidden="true" />}
          {test.testing ? "Stop test" : "Test mic"}
        </StyledButton>
        {test.testing && (
          <>
            <MicLevelMeter peak={test.peak} />
            <p className="setting-note">
              You're hearing your mic through this filter chain, so use headphones to avoid echo. Edits apply live.
            </p>
          </>
        )}
        {test.error && <PanelError text={test.error} />}
      </div>
    </section>
  );
}
