// The inspector's field rows: groups by declaring class (inherited groups
// closed until opened or while a field filter is set), and rows with a node
// that open in place and re-read on every refresh tick.
import { useEffect, useRef, useState } from "react";

import { scaledPx } from "../../look";
import { inspectNode } from "../../services/commands";
import type { InspectedField } from "../../services/types/console";
import { groupFields } from "./explorerModel";

const pad = (depth: number) => ({ paddingLeft: scaledPx(8 + 16 * depth) });

function NodeChildren({ field, depth, tick }: { field: InspectedField; depth: number; tick: number }) {
  const node = field.node!;
  const [children, setChildren] = useState<InspectedField[] | null>(null);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  useEffect(() => {
    inspectNode(node.kind, node.type_name, node.addr, node.count ?? 0, node.elem_stride ?? 0).then(
      (reply) => {
        // A reply after the row closed, or the selection moved on, is dropped.
        if (alive.current) setChildren(reply);
      },
      () => {},
    );
  }, [node.kind, node.type_name, node.addr, node.count, node.elem_stride, tick]);
  if (!children) return null;
  if (node.kind === "vector") return <Rows fields={children} depth={depth} tick={tick} />;
  return <FieldGroups fields={children} ownClass={node.type_name} filter="" depth={depth} tick={tick} />;
}

function FieldRow({ field, depth, tick }: { field: InspectedField; depth: number; tick: number }) {
  const [open, setOpen] = useState(false);
  const expandable = Boolean(field.node);
  return (
    <>
      <tr
        className={`dc-field${expandable ? " dc-field--node" : ""}`}
        onClick={expandable ? () => setOpen((o) => !o) : undefined}
        aria-expanded={expandable ? open : undefined}
      >
        <td className="dc-num">{`+0x${Number(field.offset).toString(16)}`}</td>
        <td style={pad(depth)}>
          {expandable ? <span className="dc-muted">{open ? "▾ " : "▸ "}</span> : null}
          {field.name}
        </td>
        <td className="dc-muted">{field.type_name}</td>
        <td className="dc-field__value">{field.value}</td>
        <td className="dc-muted">{field.raw}</td>
      </tr>
      {open && expandable ? <NodeChildren field={field} depth={depth + 1} tick={tick} /> : null}
    </>
  );
}

function Rows({ fields, depth, tick }: { fields: readonly InspectedField[]; depth: number; tick: number }) {
  return (
    <>
      {fields.map((field, index) => (
        <FieldRow key={`${field.offset}-${field.name}-${index}`} field={field} depth={depth} tick={tick} />
      ))}
    </>
  );
}

function InheritedGroup({ owner, fields, depth, tick, forced }: { owner: string; fields: InspectedField[]; depth: number; tick: number; forced: boolean }) {
  const [open, setOpen] = useState(false);
  const shown = forced || open;
  return (
    <>
      <tr className="dc-field__group" onClick={() => setOpen((o) => !o)} aria-expanded={shown}>
        <td colSpan={5} style={pad(depth)}>
          {shown ? "▾" : "▸"} inherited from {owner} ({fields.length})
        </td>
      </tr>
      {shown ? <Rows fields={fields} depth={depth} tick={tick} /> : null}
    </>
  );
}

export function FieldGroups({
  fields,
  ownClass,
  filter,
  depth,
  tick,
}: {
  fields: readonly InspectedField[];
  ownClass: string;
  filter: string;
  depth: number;
  tick: number;
}) {
  const groups = groupFields(fields, ownClass, filter);
  const forced = filter.trim() !== "";
  return (
    <>
      {groups.map((group) =>
        group.own ? (
          <Rows key={group.owner} fields={group.fields} depth={depth} tick={tick} />
        ) : (
          <InheritedGroup key={group.owner} owner={group.owner} fields={group.fields} depth={depth} tick={tick} forced={forced} />
        ),
      )}
    </>
  );
}
