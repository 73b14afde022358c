// The entity explorer: live entities by class, any instance's schema
// fields decoded and re-read every second, embedded structures, pointers
// and containers opened in place, raw arrays stepped through, and a search
// over the whole schema. Replies for a selection the user has left are
// dropped; the refresh timer lives only while there is something to read.
import { useCallback, useEffect, useRef, useState } from "react";

import { inspectEntity, listEntities, readArray, searchSchema } from "../../services/commands";
import { useStandingEffect } from "../../services/useStandingEffect";
import type { ArrayRow, EntityRef, InspectedField, SchemaHit } from "../../services/types/console";
import { hexAddress } from "../format";
import { groupEntities, liveCount, MIN_SEARCH, numberField, pickHit, REFRESH_MS } from "./explorerModel";
import { FieldGroups } from "./FieldRows";

interface Selection {
  cls: string;
  addr: string;
}

const HINT =
  "Expand a class on the left and pick an instance, or type a class + 0xaddress above and hit Inspect. Embedded structs, resolved pointers/handles, and containers show a ▸ — click it to expand the row in place. Use the schema search to find anything (e.g. \u201cstamina\u201d) across all classes, fields and types.";

export function ExplorerView() {
  const [entities, setEntities] = useState<EntityRef[]>([]);
  const [classFilter, setClassFilter] = useState("");
  const [openClasses, setOpenClasses] = useState<ReadonlySet<string>>(new Set());
  const [query, setQuery] = useState("");
  const [searching, setSearching] = useState(false);
  const [hits, setHits] = useState<SchemaHit[] | null>(null);
  const [inspectClass, setInspectClass] = useState("C_CitadelGameRules");
  const [inspectAddr, setInspectAddr] = useState("");
  const [count, setCount] = useState("16");
  const [stride, setStride] = useState("8");
  const [fieldFilter, setFieldFilter] = useState("");
  const [selection, setSelection] = useState<Selection | null>(null);
  const [arrayMode, setArrayMode] = useState(false);
  const [fields, setFields] = useState<InspectedField[]>([]);
  const [rows, setRows] = useState<ArrayRow[]>([]);
  const [tick, setTick] = useState(0);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const loadEntities = useCallback(() => {
    listEntities().then(
      (reply) => {
        if (alive.current) setEntities(reply);
      },
      () => {},
    );
  }, []);
  useEffect(loadEntities, [loadEntities]);

  // One tick a second while there is a selection or an array to read.
  const reading = Boolean(selection) || arrayMode;
  useEffect(() => {
    if (!reading) return;
    const timer = setInterval(() => setTick((t) => t + 1), REFRESH_MS);
    return () => clearInterval(timer);
  }, [reading]);

  useStandingEffect(
    (run) => {
      if (!selection || arrayMode) return;
      inspectEntity(selection.cls, selection.addr).then(run.keep(setFields), () => {});
    },
    [selection, arrayMode, tick],
  );

  const arrayAddr = inspectAddr.trim();
  useStandingEffect(
    (run) => {
      if (!arrayMode || !arrayAddr) return;
      readArray(arrayAddr, numberField(count), numberField(stride)).then(run.keep(setRows), () => {});
    },
    [arrayMode, arrayAddr, count, stride, tick],
  );

  const select = (cls: string, addr: string) => {
    setArrayMode(false);
    setInspectClass(cls);
    setInspectAddr(addr);
    setFields([]);
    setSelection({ cls, addr });
  };

  const search = () => {
    const text = query.trim();
    if (text.length < MIN_SEARCH) return;
    setSearching(true);
    searchSchema(text).then(
      (reply) => {
        if (!alive.current) return;
        setHits(reply);
        setSearching(false);
      },
      () => {
        if (!alive.current) return;
        setHits([]);
        setSearching(false);
      },
    );
  };

  const pick = (hit: SchemaHit) => {
    const where = pickHit(hit, entities);
    if (where.fieldFilter !== undefined) setFieldFilter(where.fieldFilter);
    if (where.kind === "select") select(where.cls, where.addr);
    else {
      setClassFilter(where.classFilter);
      setHits(null);
    }
  };

  const toggleClass = (name: string) =>
    setOpenClasses((was) => {
      const next = new Set(was);
      if (next.has(name)) next.delete(name);
      else next.add(name);
      return next;
    });

  return (
    <div className="dc-explorer">
      <div className="dc-explorer__bar">
        <button type="button" className="dc-button" onClick={loadEntities}>
          entities ({entities.length})
        </button>
        <input
          className="dc-input dc-explorer__search"
          placeholder="search schema (classes, fields, types)…"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => e.key === "Enter" && search()}
        />
        <button type="button" className="dc-button" disabled={searching} onClick={search}>
          {searching ? "…" : "Search"}
        </button>
        {hits ? (
          <button type="button" className="dc-button" onClick={() => setHits(null)}>
            ✕ results
          </button>
        ) : null}
        <span className="dc-muted">inspect:</span>
        <input className="dc-input" placeholder="class" value={inspectClass} onChange={(e) => setInspectClass(e.target.value)} />
        <input className="dc-input" placeholder="0xaddr" value={inspectAddr} onChange={(e) => setInspectAddr(e.target.value)} />
        <button
          type="button"
          className="dc-button"
          onClick={() => inspectAddr.trim() && select(inspectClass.trim(), inspectAddr.trim())}
        >
          Inspect
        </button>
        <span className="dc-muted">array:</span>
        <input className="dc-input dc-input--short" placeholder="n" value={count} onChange={(e) => setCount(e.target.value)} />
        <input className="dc-input dc-input--short" placeholder="stride" value={stride} onChange={(e) => setStride(e.target.value)} />
        <button type="button" className="dc-button" onClick={() => inspectAddr.trim() && setArrayMode(true)}>
          Array
        </button>
      </div>
      <div className="dc-explorer__panes">
        <aside className="dc-explorer__left">
          {hits ? (
            hits.length === 0 ? (
              <p className="dc-hint">No schema matches.</p>
            ) : (
              <ul className="dc-list" aria-label="Schema hits">
                {hits.map((hit, index) => {
                  const live = liveCount(entities, hit.class);
                  return (
                    <li key={`${hit.kind}-${hit.class}-${hit.field ?? ""}-${index}`}>
                      <button type="button" className="dc-list__item" onClick={() => pick(hit)}>
                        <span className="dc-tag">{hit.kind}</span>{" "}
                        {hit.kind === "class" ? (
                          <>
                            {hit.class} <span className="dc-muted">{live > 0 ? `${live} live` : "0 live"}</span>
                          </>
                        ) : (
                          <>
                            {hit.class}.{hit.field} <span className="dc-muted">@{hit.offset} {hit.type_name}</span>
                          </>
                        )}
                      </button>
                    </li>
                  );
                })}
              </ul>
            )
          ) : (
            <>
              <input
                className="dc-input dc-explorer__filter"
                placeholder="filter class…"
                value={classFilter}
                onChange={(e) => setClassFilter(e.target.value)}
              />
              <ul className="dc-list" aria-label="Entity classes">
                {groupEntities(entities, classFilter).map((group) => (
                  <li key={group.name}>
                    <button type="button" className="dc-list__item" onClick={() => toggleClass(group.name)}>
                      <span className="dc-muted">{group.addrs.length}</span> {openClasses.has(group.name) ? "▾" : "▸"} {group.name}
                    </button>
                    {openClasses.has(group.name) ? (
                      <ul className="dc-list dc-list--nested">
                        {group.addrs.map((addr) => (
                          <li key={addr}>
                            <button
                              type="button"
                              className={`dc-list__item dc-addr${!arrayMode && selection?.cls === group.name && selection.addr === addr ? " is-selected" : ""}`}
                              onClick={() => select(group.name, addr)}
                            >
                              {hexAddress(addr)}
                            </button>
                          </li>
                        ))}
                      </ul>
                    ) : null}
                  </li>
                ))}
              </ul>
            </>
          )}
        </aside>
        <section className="dc-explorer__inspector" aria-label="Inspector">
          {arrayMode ? (
            <>
              <header className="dc-panel__head">
                array @ {hexAddress(arrayAddr)}{" "}
                <span className="dc-muted">
                  · {numberField(count)}×{numberField(stride)}b
                </span>
                <button type="button" className="dc-button" onClick={() => setArrayMode(false)}>
                  ← fields
                </button>
              </header>
              <table className="dc-table">
                <thead>
                  <tr>
                    {["#", "addr", "i32", "u32", "f32", "raw"].map((h) => (
                      <th key={h}>{h}</th>
                    ))}
                  </tr>
                </thead>
                <tbody>
                  {rows.map((row) => (
                    <tr key={row.index}>
                      <td className="dc-num">{row.index}</td>
                      <td>{hexAddress(row.addr)}</td>
                      <td className="dc-num">{row.i32}</td>
                      <td className="dc-num">{row.u32}</td>
                      <td className="dc-num">{row.f32}</td>
                      <td className="dc-muted">{row.raw}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </>
          ) : selection ? (
            <>
              <header className="dc-panel__head">
                {selection.cls} @ {hexAddress(selection.addr)}
                <span className="dc-muted"> · {fields.length} fields</span>
                <input
                  className="dc-input"
                  placeholder="filter field…"
                  value={fieldFilter}
                  onChange={(e) => setFieldFilter(e.target.value)}
                />
              </header>
              <table className="dc-table dc-fields">
                <thead>
                  <tr>
                    {["off", "field", "type", "value", "raw"].map((h) => (
                      <th key={h}>{h}</th>
                    ))}
                  </tr>
                </thead>
                <tbody key={`${selection.cls}@${selection.addr}`}>
                  <FieldGroups fields={fields} ownClass={selection.cls} filter={fieldFilter} depth={0} tick={tick} />
                </tbody>
              </table>
            </>
          ) : (
            <p className="dc-hint">{HINT}</p>
          )}
        </section>
      </div>
    </div>
  );
}
