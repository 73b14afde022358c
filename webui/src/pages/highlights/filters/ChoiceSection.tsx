// The filter panel's check boxes: one tickable option (ticked, unticked or
// half-ticked, which assistive technology hears as "mixed"), and a section
// of options under an all-option over one nullable list.
import { Check } from "lucide-react";
import type { ReactNode } from "react";

import { join } from "../../../look";
import { allState, optionTicked, toggleAll, toggleOption } from "./multiChoice";

export type CheckState = boolean | "mixed";

export function CheckOption({ state, onToggle, children, className, title }: {
  state: CheckState;
  onToggle: () => void;
  children: ReactNode;
  className?: string;
  title?: string;
}) {
  return (
    <button
      type="button"
      role="checkbox"
      aria-checked={state === "mixed" ? "mixed" : state}
      className={join("check-option", state === true && "is-checked", state === "mixed" && "is-mixed", className)}
      title={title}
      onClick={onToggle}
    >
      <span className="check-option__box" aria-hidden="true">
        {state === true && <Check />}
        {state === "mixed" && <span className="check-option__dash" />}
      </span>
      <span className="check-option__label">{children}</span>
    </button>
  );
}

export interface SectionOption<T> {
  value: T;
  label: string;
  icon?: string | null;
  className?: string;
}

const ALL_STATE = { all: true, some: "mixed", none: false } as const;

export function ChoiceSection<T>({ title, allLabel, options, list, onChange, emptyHint }: {
  title: string;
  allLabel: string;
  options: ReadonlyArray<SectionOption<T>>;
  list: T[] | null;
  onChange: (list: T[] | null) => void;
  emptyHint?: string;
}) {
  const values = options.map((option) => option.value);
  return (
    <fieldset className="filter-section">
      <legend className="filter-section__title">{title}</legend>
      <CheckOption state={ALL_STATE[allState(list)]} className="is-all" onToggle={() => onChange(toggleAll(list))}>
        {allLabel}
      </CheckOption>
      <div className="filter-section__options">
        {options.map((option) => (
          <CheckOption
            key={String(option.value)}
            state={optionTicked(list, option.value)}
            className={option.className}
            onToggle={() => onChange(toggleOption(list, option.value, values))}
          >
            {option.icon && <img className="check-option__icon" src={option.icon} alt="" loading="lazy" />}
            {option.label}
          </CheckOption>
        ))}
      </div>
      {list !== null && list.length === 0 && (
        <p className="filter-section__hint">
          {emptyHint ?? `Nothing selected, so no clips match. Tick some, or ${allLabel}.`}
        </p>
      )}
    </fieldset>
  );
}
