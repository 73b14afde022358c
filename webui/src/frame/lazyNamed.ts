// A component whose code arrives in its own file on first render. Until the
// file has loaded the component suspends, so every place that renders one
// sits under a Suspense that draws nothing meanwhile: the window around it
// paints without waiting on it.
import { lazy, type ComponentType, type LazyExoticComponent } from "react";

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- each component keeps its own props, and React's lazy() takes any component type
type AnyComponent = ComponentType<any>;

export function lazyNamed<M extends Record<K, AnyComponent>, K extends keyof M & string>(
  load: () => Promise<M>,
  name: K,
): LazyExoticComponent<M[K]> {
  return lazy(() => load().then((module) => ({ default: module[name] })));
}
