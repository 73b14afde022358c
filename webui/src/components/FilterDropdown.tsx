// The general dropdown: one value or several from a list that may carry
// icons and may be searched. The menu floats in a layer at the end of the
// body, so panels that hide their overflow never clip it. It works by
// keyboard too: Enter or Space opens, the arrows move, Enter chooses,
// Escape closes and hands the focus back to the button, and typing goes to
// the search field.
import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type ReactNode,
} from "react";
import { createPortal } from "react-dom";

import { StyledButton } from "./StyledButton";
import { usePressOutside } from "./usePressOutside";
import "./FilterDropdown.css";

export interface FilterOption {
  value: string;
  label: string;
  icon?: string | null;
}

export interface FilterDropdownProps {
  label: string;
  options: FilterOption[];
  selectedValue?: string | null;
  selectedValues?: ReadonlySet<string> | readonly string[];
  // Single mode: the value. Multi mode: the value and whether it is chosen now.
  onChange?: (value: string, chosen?: boolean) => void;
  multiSelect?: boolean;
  maxSelections?: number;
  searchable?: boolean;
  defaultLabel?: string;
  disabled?: boolean;
  trackingAttributes?: Record<string, string>;
  smartPositioning?: boolean;
  customLabel?: string;
  zIndex?: number;
  emptySearchLabel?: string;
  className?: string;
}

export const MENU_MAX_HEIGHT = 300;
const EDGE_GAP = 10;

export interface MenuPlacement {
  left: number;
  width: number;
  maxHeight: number;
  // Exactly one of the two is set: the menu hangs from `top` or stands on `bottom`.
  top?: number;
  bottom?: number;
}

interface Box {
  left: number;
  top: number;
  bottom: number;
  width: number;
}

// Below the button unless, with smart positioning, the space below is short
// of a full menu and the space above is larger.
export function menuPlacement(button: Box, viewportHeight: number, smart: boolean): MenuPlacement {
  const base = { left: button.left, width: button.width };
  if (!smart) return { ...base, top: button.bottom, maxHeight: MENU_MAX_HEIGHT };
  const below = viewportHeight - button.bottom;
  const above = button.top;
  if (below < MENU_MAX_HEIGHT && above > below)
    return { ...base, bottom: viewportHeight - button.top, maxHeight: Math.min(MENU_MAX_HEIGHT, above - EDGE_GAP) };
  return { ...base, top: button.bottom, maxHeight: Math.min(MENU_MAX_HEIGHT, below - EDGE_GAP) };
}

export function matchesSearch(option: FilterOption, search: string): boolean {
  return option.label.toLowerCase().includes(search.toLowerCase());
}

export function FilterDropdown({
  label,
  options,
  selectedValue,
  selectedValues,
  onChange,
  multiSelect = false,
  maxSelections,
  searchable = false,
  defaultLabel = "Select...",
  disabled = false,
  trackingAttributes,
  smartPositioning = false,
  customLabel,
  zIndex = 1000,
  emptySearchLabel = "No results found.",
  className,
}: FilterDropdownProps) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const [placement, setPlacement] = useState<MenuPlacement | null>(null);
  const [active, setActive] = useState(0);
  const button = useRef<HTMLElement | null>(null);
  const menu = useRef<HTMLDivElement | null>(null);
  const searchField = useRef<HTMLInputElement | null>(null);
  const listId = useId();

  const chosen = useMemo(() => new Set(selectedValues ?? []), [selectedValues]);
  const atMaximum = multiSelect && maxSelections !== undefined && chosen.size >= maxSelections;
  const shown = useMemo(
    () => (searchable && search !== "" ? options.filter((option) => matchesSearch(option, search)) : options),
    [options, search, searchable],
  );
  const current = multiSelect ? undefined : options.find((option) => option.value === (selectedValue ?? ""));
  const isChosen = (value: string) => (multiSelect ? chosen.has(value) : value === (selectedValue ?? ""));

  const measure = useCallback(() => {
    const rect = button.current?.getBoundingClientRect();
    if (rect) setPlacement(menuPlacement(rect, window.innerHeight, smartPositioning));
  }, [smartPositioning]);

  const close = useCallback((refocus: boolean) => {
    setOpen(false);
    if (refocus) button.current?.focus();
  }, []);

  const openMenu = () => {
    measure();
    setSearch("");
    const at = options.findIndex((option) => isChosen(option.value));
    setActive(at < 0 ? 0 : at);
    setOpen(true);
  };

  // The search field takes the focus on the next turn, once it exists;
  // without one the list itself does, so the arrows reach it.
  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => (searchable ? searchField.current : menu.current)?.focus(), 0);
    return () => clearTimeout(timer);
  }, [open, searchable]);

  const dismiss = useCallback(() => setOpen(false), []);
  usePressOutside(open, [menu, button], dismiss);

  useEffect(() => {
    if (!open) return;
    // Scrolling moves the menu with its button, at most once a frame.
    let frame = 0;
    const onScroll = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        measure();
      });
    };
    window.addEventListener("scroll", onScroll, true);
    return () => {
      window.removeEventListener("scroll", onScroll, true);
      if (frame) cancelAnimationFrame(frame);
    };
  }, [open, measure]);

  useLayoutEffect(() => {
    if (active >= shown.length) setActive(Math.max(0, shown.length - 1));
  }, [active, shown.length]);

  useEffect(() => {
    if (open) document.getElementById(`${listId}-${active}`)?.scrollIntoView?.({ block: "nearest" });
  }, [open, active, listId]);

  const choose = (option: FilterOption) => {
    if (multiSelect) {
      const was = chosen.has(option.value);
      if (!was && atMaximum) return;
      onChange?.(option.value, !was);
      return;
    }
    onChange?.(option.value);
    close(true);
  };

  const onMenuKey = (event: ReactKeyboardEvent<HTMLElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      if (shown.length === 0) return;
      const step = event.key === "ArrowDown" ? 1 : -1;
      setActive((at) => (at + step + shown.length) % shown.length);
    } else if (event.key === "Home" && event.target !== searchField.current) {
      event.preventDefault();
      setActive(0);
    } else if (event.key === "End" && event.target !== searchField.current) {
      event.preventDefault();
      setActive(Math.max(0, shown.length - 1));
    } else if (event.key === "Enter") {
      event.preventDefault();
      const option = shown[active];
      if (option) choose(option);
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      close(true);
    } else if (event.key === "Tab") {
      close(false);
    } else if (
      searchable &&
      event.target !== searchField.current &&
      event.key.length === 1 &&
      !event.ctrlKey &&
      !event.metaKey &&
      !event.altKey
    ) {
      event.preventDefault();
      setSearch((text) => text + event.key);
      searchField.current?.focus();
    }
  };

  const onButtonKey = (event: ReactKeyboardEvent<HTMLElement>) => {
    if (!open && !disabled && (event.key === "ArrowDown" || event.key === "ArrowUp")) {
      event.preventDefault();
      openMenu();
    }
  };

  let buttonText: string;
  if (multiSelect) buttonText = chosen.size > 0 ? `${chosen.size} Selected` : defaultLabel;
  else buttonText = current ? current.label : defaultLabel;

  let list: ReactNode;
  if (shown.length === 0)
    list = (
      <div className="filter-dropdown__empty">
        {searchable && search !== "" ? emptySearchLabel : "No options available."}
      </div>
    );
  else
    list = shown.map((option, index) => {
      const selected = isChosen(option.value);
      const blocked = multiSelect && !selected && atMaximum;
      return (
        <div
          key={option.value}
          id={`${listId}-${index}`}
          role="option"
          aria-selected={selected}
          aria-disabled={blocked || undefined}
          className={[
            "filter-dropdown__option",
            selected ? "is-selected" : "",
            blocked ? "is-at-max" : "",
            index === active ? "is-active" : "",
          ]
            .filter(Boolean)
            .join(" ")}
          onMouseDown={(event) => {
            if (event.button !== 0) return;
            event.preventDefault();
            setActive(index);
            choose(option);
          }}
          onMouseEnter={() => setActive(index)}
        >
          <OptionIcon src={option.icon} />
          <span className="filter-dropdown__option-label">{option.label}</span>
          {selected && (
            <span className="filter-dropdown__mark" aria-hidden="true">
              ✓
            </span>
          )}
        </div>
      );
    });

  return (
    <div className={["filter-dropdown", className].filter(Boolean).join(" ")}>
      <StyledButton
        {...(trackingAttributes ?? {})}
        ref={button}
        className="filter-dropdown__button"
        active={open}
        disabled={disabled}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-label={`${label}: ${buttonText}`}
        onKeyDown={onButtonKey}
        onClick={() => {
          if (disabled) return;
          if (open) close(false);
          else openMenu();
        }}
      >
        {customLabel ? <span className="filter-dropdown__custom-label">{customLabel}</span> : null}
        {!multiSelect && current?.icon ? <OptionIcon src={current.icon} /> : null}
        <span className="filter-dropdown__text">{buttonText}</span>
        <span className="filter-dropdown__arrow" aria-hidden="true">
          ▾
        </span>
      </StyledButton>
      {open &&
        placement &&
        createPortal(
          <div
            ref={menu}
            className="filter-dropdown__menu"
            tabIndex={-1}
            onKeyDown={onMenuKey}
            style={{
              position: "fixed",
              left: placement.left,
              width: placement.width,
              top: placement.top,
              bottom: placement.bottom,
              maxHeight: placement.maxHeight,
              zIndex,
            }}
          >
            {searchable && (
              <input
                ref={searchField}
                className="filter-dropdown__search"
                type="text"
                value={search}
                placeholder={`Search ${label.toLowerCase()}…`}
                aria-label={`Search ${label.toLowerCase()}`}
                aria-controls={listId}
                aria-activedescendant={shown.length > 0 ? `${listId}-${active}` : undefined}
                onChange={(event) => {
                  setSearch(event.target.value);
                  setActive(0);
                }}
                onMouseDown={(event) => event.stopPropagation()}
              />
            )}
            <div
              id={listId}
              className="filter-dropdown__list"
              role="listbox"
              aria-label={label}
              aria-multiselectable={multiSelect || undefined}
            >
              {list}
            </div>
          </div>,
          document.body,
        )}
    </div>
  );
}

// An icon that fails to load is hidden rather than shown broken.
function OptionIcon({ src }: { src?: string | null }) {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [src]);
  if (!src || failed) return null;
  return <img className="filter-dropdown__icon" src={src} alt="" onError={() => setFailed(true)} />;
}
