// A JSON value as a tree of rows: leaves show their value by kind, objects
// and arrays open and close (click, Enter, or the right and left arrow
// keys) and render their entries 200 at a time. Every key and value is
// rendered as text.
import { memo, useState, type KeyboardEvent } from "react";

import { scaledPx } from "../look";
import { CopyButton } from "./CopyButton";

export const PAGE = 200;

const indent = (depth: number) => ({ paddingLeft: scaledPx(8 + 14 * depth) });

function leafKind(value: unknown): string {
  if (value === null) return "null";
  if (typeof value === "number" || typeof value === "bigint") return "number";
  if (typeof value === "boolean") return "boolean";
  return "string";
}

function leafText(value: unknown): string {
  if (value === null) return "null";
  if (typeof value === "string") return `"${value}"`;
  return String(value);
}

const isBranch = (value: unknown): value is object => typeof value === "object" && value !== null;

interface NodeProps {
  name?: string;
  value: unknown;
  depth: number;
  open?: boolean;
}

const Node = memo(function Node({ name, value, depth, open: startOpen = false }: NodeProps) {
  const [open, setOpen] = useState(startOpen);
  const [shown, setShown] = useState(PAGE);
  const label = name !== undefined ? <span className="dc-json__key">{name}:</span> : null;

  if (!isBranch(value)) {
    const copyable = value !== null && value !== "";
    return (
      <div className="dc-json__row" style={indent(depth)}>
        {label} <span className={`dc-json__leaf dc-json__leaf--${leafKind(value)}`}>{leafText(value)}</span>
        {copyable ? <CopyButton value={String(value)} /> : null}
      </div>
    );
  }

  const entries: [string, unknown][] = Array.isArray(value)
    ? value.map((item, index) => [String(index), item])
    : Object.entries(value as Record<string, unknown>);
  const summary = Array.isArray(value) ? `[ ${entries.length} ]` : `{ ${entries.length} }`;
  const keys = (event: KeyboardEvent) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      setOpen((was) => !was);
    } else if (event.key === "ArrowRight") {
      event.preventDefault();
      setOpen(true);
    } else if (event.key === "ArrowLeft") {
      event.preventDefault();
      setOpen(false);
    }
  };
  const hidden = entries.length - shown;
  return (
    <>
      <div
        className="dc-json__row dc-json__row--branch"
        style={indent(depth)}
        role="treeitem"
        aria-expanded={open}
        tabIndex={0}
        onClick={() => setOpen((was) => !was)}
        onKeyDown={keys}
      >
        <span className="dc-json__toggle">{open ? "▾" : "▸"}</span> {label}{" "}
        <span className="dc-json__summary">{summary}</span>
        <CopyButton title="copy subtree" value={() => JSON.stringify(value, null, 2)} />
      </div>
      {open
        ? entries.slice(0, shown).map(([key, item]) => <Node key={key} name={key} value={item} depth={depth + 1} />)
        : null}
      {open && hidden > 0 ? (
        <button type="button" className="dc-json__more" style={indent(depth + 1)} onClick={() => setShown((n) => n + PAGE)}>
          … show {Math.min(PAGE, hidden)} more ({hidden} hidden)
        </button>
      ) : null}
    </>
  );
});

export function JsonTreeView({ value, open = false }: { value: unknown; open?: boolean }) {
  if (value === undefined) return null;
  return (
    <div className="dc-json" role="tree">
      <Node value={value} depth={0} open={open} />
    </div>
  );
}
