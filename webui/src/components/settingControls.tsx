// The settings tabs' building blocks: a titled group, a row with its label,
// description and control, and the switch, choice and slider controls.
// A row that is switched off by another setting is greyed and takes no
// input as a whole; its stored value stays.
import { useId, type ReactNode } from "react";

import { LfgDropdown, type DropdownOption } from ".";
import { join } from "../look";

export function SettingGroup({ title, className, children }: { title: string; className?: string; children: ReactNode }) {
  return (
    <section className={join("setting-group", className)} aria-label={title}>
      <h3 className="setting-group__title">{title}</h3>
      <div className="setting-group__rows">{children}</div>
    </section>
  );
}

export interface SettingRowProps {
  label: string;
  description?: ReactNode;
  // Greyed and not interactive.
  disabled?: boolean;
  className?: string;
  children?: ReactNode;
  // Rows under this one (the sub-switches of a master switch).
  below?: ReactNode;
}

export function SettingRow({ label, description, disabled = false, className, children, below }: SettingRowProps) {
  const labelId = useId();
  return (
    <div
      className={join("setting-row", disabled && "is-disabled", className)}
      role="group"
      aria-labelledby={labelId}
      aria-disabled={disabled || undefined}
      inert={disabled || undefined}
    >
      <div className="setting-row__main">
        <div className="setting-row__text">
          <span id={labelId} className="setting-row__label">
            {label}
          </span>
          {description && <span className="setting-row__description">{description}</span>}
        </div>
        <div className="setting-row__control">{children}</div>
      </div>
      {below}
    </div>
  );
}

export function Toggle({
  checked,
  onChange,
  label,
  disabled = false,
}: {
  checked: boolean;
  onChange: (next: boolean) => void;
  label: string;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      className={join("setting-toggle", checked && "is-on")}
      onClick={() => onChange(!checked)}
    >
      <span className="setting-toggle__knob" aria-hidden="true" />
    </button>
  );
}

export interface Choice<V extends string> {
  value: V;
  label: string;
}

// A few short choices side by side, as one radio group.
export function Segmented<V extends string>({
  options,
  value,
  onChange,
  label,
  className,
}: {
  options: ReadonlyArray<Choice<V>>;
  value: V;
  onChange: (next: V) => void;
  label: string;
  className?: string;
}) {
  return (
    <div className={join("setting-segmented", className)} role="radiogroup" aria-label={label}>
      {options.map((option) => (
        <button
          key={option.value}
          type="button"
          role="radio"
          aria-checked={option.value === value}
          className={join("setting-segmented__option", option.value === value && "is-active")}
          data-value={option.value}
          onClick={() => onChange(option.value)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

// A longer list of choices in a dropdown.
export function SettingSelect<V>({
  options,
  value,
  onChange,
  label,
  disabled,
}: {
  options: DropdownOption<V>[];
  value: V;
  onChange: (next: V) => void;
  label: string;
  disabled?: boolean;
}) {
  return (
    <LfgDropdown
      prefix=""
      options={options}
      value={value}
      onChange={onChange}
      disabled={disabled}
      label={label}
      className="setting-select"
    />
  );
}

export function Slider({
  value,
  onChange,
  label,
  min = 0,
  max = 100,
  step = 1,
  suffix = "",
}: {
  value: number;
  onChange: (next: number) => void;
  label: string;
  min?: number;
  max?: number;
  step?: number;
  suffix?: string;
}) {
  return (
    <div className="setting-slider">
      <input
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        aria-label={label}
        onChange={(event) => onChange(Number(event.target.value))}
      />
      <span className="setting-slider__value">
        {value}
        {suffix}
      </span>
    </div>
  );
}

// Where a greyed group explains itself.
export const note = (text: string) => <p className="setting-note">{text}</p>;
