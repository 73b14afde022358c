import { Panel } from "../look";

// Stands where a page or frame comes later; the page replaces it.
export function NotBuiltPanel({ name, route }: { name: string; route?: string }) {
  return (
    <Panel title={name} className="not-built">
      <p className="not-built__text" data-route={route}>
        {name}: not built yet
      </p>
    </Panel>
  );
}
