// A compact single-choice dropdown with a prefix label. The menu lives in a
// layer at the end of the body, fixed under the button, so no scrolling
// container clips it.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";

import { StyledButton } from "./StyledButton";
import { usePressOutside } from "./usePressOutside";

export interface DropdownOption<V> {
  value: V;
  label: string;
}

interface LfgDropdownProps<V> {
  options: DropdownOption<V>[];
  value: V;
  onChange: (value: V) => void;
  prefix: string;
  disabled?: boolean;
  // Extra classes for the button, and the button's accessible name.
  className?: string;
  label?: string;
}

// Object values compare and key by their JSON text.
const keyOf = (value: unknown): string => JSON.stringify(value) ?? String(value);

interface Placement {
  left: number;
  top: number;
  minWidth: number;
}

export function LfgDropdown<V>({
  options,
  value,
  onChange,
  prefix,
  disabled = false,
  className,
  label,
}: LfgDropdownProps<V>) {
  const [open, setOpen] = useState(false);
  const [placement, setPlacement] = useState<Placement | null>(null);
  const button = useRef<HTMLElement | null>(null);
  const menu = useRef<HTMLDivElement | null>(null);

  const current = options.find((option) => option.value === value) ?? options[0];

  const measure = useCallback(() => {
    const rect = button.current?.getBoundingClientRect();
    if (rect) setPlacement({ left: rect.left, top: rect.bottom, minWidth: rect.width });
  }, []);

  useLayoutEffect(() => {
    if (open) measure();
  }, [open, measure]);

  const close = useCallback(() => setOpen(false), []);
  usePressOutside(open, [menu, button], close);

  useEffect(() => {
    if (!open) return;
    window.addEventListener("scroll", measure, true);
    return () => window.removeEventListener("scroll", measure, true);
  }, [open, measure]);

  const currentKey = keyOf(value);
  return (
    <>
      <StyledButton
        ref={button}
        className={className ? `lfg-dropdown__button ${className}` : "lfg-dropdown__button"}
        active={open}
        aria-label={label}
        disabled={disabled}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => {
          if (!disabled) setOpen((was) => !was);
        }}
      >
        <span>
          {prefix ? `${prefix} ` : ""}
          {current?.label ?? ""}
        </span>
        <span className="lfg-dropdown__arrow" aria-hidden="true">
          {open ? "▲" : "▼"}
        </span>
      </StyledButton>
      {open &&
        placement &&
        createPortal(
          <div
            ref={menu}
            className="lfg-dropdown__menu"
            role="listbox"
            style={{ position: "fixed", left: placement.left, top: placement.top, minWidth: placement.minWidth, zIndex: 1000 }}
          >
            {options.map((option) => {
              const key = keyOf(option.value);
              const active = key === currentKey;
              return (
                <button
                  key={key}
                  type="button"
                  role="option"
                  aria-selected={active}
                  className={active ? "lfg-dropdown__option active" : "lfg-dropdown__option"}
                  onClick={() => {
                    onChange(option.value);
                    setOpen(false);
                  }}
                >
                  {option.label}
                </button>
              );
            })}
          </div>,
          document.body,
        )}
    </>
  );
}
