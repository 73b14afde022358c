// "API & Events": the command catalogue, each entry runnable with typed
// arguments and its reply shown as a tree with its time; and the event
// monitor over eight channels. Replies, payloads and errors are shown as
// text or trees, never as markup.
import { useEffect, useRef, useState } from "react";

import { subscribeWhileMounted } from "../../services/bridge";
import { CopyButton } from "../CopyButton";
import { errorText, timeOfDay } from "../format";
import { JsonTreeView } from "../JsonTreeView";
import { CATALOGUE, groupsOf, matches, runEntry, type CatalogueEntry } from "./catalogue";
import { admit, CHANNELS, initialChannels, type MonitorEntry } from "./monitor";

interface RunState {
  running: boolean;
  result?: { reply: unknown; ms: number };
  error?: string;
}

function EntryRow({ entry }: { entry: CatalogueEntry }) {
  const [typed, setTyped] = useState<Record<string, string>>({});
  const [state, setState] = useState<RunState>({ running: false });
  const running = useRef(false);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const run = () => {
    // An entry runs once at a time.
    if (running.current) return;
    running.current = true;
    setState((was) => ({ ...was, running: true, error: undefined }));
    const started = performance.now();
    runEntry(entry, typed).then(
      (reply) => {
        running.current = false;
        if (alive.current) setState({ running: false, result: { reply, ms: Math.round(performance.now() - started) } });
      },
      (failure: unknown) => {
        running.current = false;
        if (alive.current) setState({ running: false, error: errorText(failure) });
      },
    );
  };

  return (
    <div className="dc-api__entry" data-command={entry.name}>
      <div className="dc-api__head">
        <code>{entry.name}()</code>
        {entry.heavy ? (
          <span className="dc-tag" title="Runs a multi-GB heap scan">
            scan
          </span>
        ) : null}
        <span className="dc-muted">{entry.summary}</span>
      </div>
      <div className="dc-api__args">
        {entry.args.map((arg) => (
          <input
            key={arg.key}
            className="dc-input"
            aria-label={arg.label}
            placeholder={`${arg.label} — ${arg.placeholder}`}
            value={typed[arg.key] ?? ""}
            onChange={(e) => setTyped((was) => ({ ...was, [arg.key]: e.target.value }))}
            onKeyDown={(e) => e.key === "Enter" && run()}
          />
        ))}
        <button type="button" className="dc-button" disabled={state.running} onClick={run}>
          {state.running ? (entry.heavy ? "Scanning…" : "…") : "Run"}
        </button>
      </div>
      {state.error !== undefined ? (
        <div className="dc-error">{state.error}</div>
      ) : state.result ? (
        <div className="dc-api__result">
          <div className="dc-api__result-bar">
            <span className="dc-muted">{state.result.ms} ms</span>
            <CopyButton title="copy result" value={() => JSON.stringify(state.result?.reply, null, 2)} />
            <button type="button" className="dc-link" onClick={() => setState({ running: false })}>
              clear
            </button>
          </div>
          <JsonTreeView value={state.result.reply} open />
        </div>
      ) : null}
    </div>
  );
}

function CommandsFace() {
  const [filter, setFilter] = useState("");
  const shown = CATALOGUE.filter((entry) => matches(entry, filter));
  return (
    <div className="dc-api__commands">
      <div className="dc-api__filter">
        <input className="dc-input" placeholder="filter commands…" value={filter} onChange={(e) => setFilter(e.target.value)} />
        <span className="dc-muted">{CATALOGUE.length} commands</span>
      </div>
      {shown.length === 0 ? <p className="dc-hint">No commands match “{filter}”.</p> : null}
      {groupsOf(shown).map(({ group, entries }) => (
        <section key={group} className="dc-api__group" aria-label={group}>
          <h3 className="dc-section">{group}</h3>
          {entries.map((entry) => (
            <EntryRow key={entry.name} entry={entry} />
          ))}
        </section>
      ))}
    </div>
  );
}

function EventsFace() {
  const [entries, setEntries] = useState<MonitorEntry[]>([]);
  const [on, setOn] = useState<ReadonlySet<string>>(initialChannels);
  const [paused, setPaused] = useState(false);
  // The switches and pause take effect on the next event.
  const gate = useRef({ on, paused });
  gate.current = { on, paused };
  const counter = useRef(0);

  useEffect(() => {
    const ends = CHANNELS.map((channel) =>
      subscribeWhileMounted(channel.id, (payload) => {
        if (gate.current.paused || !gate.current.on.has(channel.id)) return;
        const entry = { n: ++counter.current, at: Date.now(), channel: channel.id, payload };
        setEntries((list) => admit(list, entry));
      }),
    );
    return () => {
      for (const end of ends) end();
    };
  }, []);

  const toggle = (id: string) =>
    setOn((was) => {
      const next = new Set(was);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  return (
    <div className="dc-api__events">
      <div className="dc-api__switches">
        {CHANNELS.map((channel) => (
          <button
            key={channel.id}
            type="button"
            className={`dc-switch${on.has(channel.id) ? " is-on" : ""}${channel.highVolume ? " is-high-volume" : ""}`}
            aria-pressed={on.has(channel.id)}
            title={channel.description}
            onClick={() => toggle(channel.id)}
          >
            {channel.id}
          </button>
        ))}
        <button type="button" className="dc-button" onClick={() => setPaused((p) => !p)}>
          {paused ? "Resume" : "Pause"}
        </button>
        <button type="button" className="dc-button" onClick={() => setEntries([])}>
          Clear
        </button>
        <span className="dc-muted dc-api__count">{entries.length}</span>
      </div>
      {entries.length === 0 ? (
        <p className="dc-hint">
          Listening… events appear here as the backend emits them. Toggle the high-volume channels (log / status /
          walk_report) above to include them.
        </p>
      ) : (
        <ul className="dc-list dc-api__monitor" aria-label="Events">
          {entries.map((entry) => (
            <li key={entry.n} className="dc-api__event" data-channel={entry.channel}>
              <div>
                <span className="dc-muted">{timeOfDay(entry.at)}</span>{" "}
                <span className={`dc-channel dc-channel--${entry.channel}`}>{entry.channel}</span>
                <CopyButton title="copy payload" value={() => JSON.stringify(entry.payload, null, 2)} />
              </div>
              {typeof entry.payload === "object" && entry.payload !== null ? (
                <JsonTreeView value={entry.payload} />
              ) : (
                <div className="dc-api__text">{String(entry.payload)}</div>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function ApiView() {
  const [face, setFace] = useState<"commands" | "events">("commands");
  return (
    <div className="dc-api">
      <header className="dc-panel__head">
        <span>{face === "commands" ? "API commands" : "Event monitor"}</span>
        <button type="button" className={`dc-button${face === "commands" ? " is-active" : ""}`} onClick={() => setFace("commands")}>
          Commands
        </button>
        <button type="button" className={`dc-button${face === "events" ? " is-active" : ""}`} onClick={() => setFace("events")}>
          Events
        </button>
      </header>
      {face === "commands" ? <CommandsFace /> : <EventsFace />}
    </div>
  );
}
