// The state of a service socket (party finder, board game) beyond its
// status, as the program sends it with every document: why the last attempt
// to connect failed and when the next one is due. From it the pages say
// what is wrong instead of "connecting" for ever, and the connection state
// of the interface learns whether the service can be reached.
import { useEffect, useState } from "react";

import { connectionStore, REACHED, type ServiceName } from "../connection";
import { serviceText } from "./serviceText";

export interface SocketLink {
  connectionError: string | null;
  // Milliseconds since 1970.
  nextAttemptAt: number | null;
}

export const NO_LINK_TROUBLE: SocketLink = { connectionError: null, nextAttemptAt: null };

// Why the last connect failed, as a line: the text may carry what the
// service answered.
const failure = (link: SocketLink): string | null => serviceText(link.connectionError);

// A connection says the service answers; a failed attempt that it does not.
export function reportSocket(service: Extract<ServiceName, "party" | "board">, status: string, link: SocketLink): void {
  const error = failure(link);
  if (status === "connected") connectionStore.report(service, REACHED);
  else if (status === "error" || error !== null)
    connectionStore.report(service, { kind: "unreachable", error, nextAttemptAt: link.nextAttemptAt });
}

// The page closed its socket: nothing tries the service now, so the
// interface no longer says it cannot be reached, nor when it tries next.
export function forgetSocket(service: Extract<ServiceName, "party" | "board">): void {
  connectionStore.forget(service);
}

export const clockTime = (ms: number): string =>
  new Date(ms).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit", second: "2-digit" });

// What a page says while its socket is not connected; null while it is, or
// while a first attempt is still under way.
export function socketTroubleText(serviceLabel: string, status: string, link: SocketLink, now: number = Date.now()): string | null {
  if (status === "connected") return null;
  const error = failure(link);
  const why = error ? ` (${error})` : "";
  if (status === "connecting") return error ? `Could not reach the ${serviceLabel}${why}. Trying again now…` : null;
  const next =
    link.nextAttemptAt === null ? "" : link.nextAttemptAt <= now ? " Trying again shortly." : ` Next try at ${clockTime(link.nextAttemptAt)}.`;
  if (status === "error") return `Could not reach the ${serviceLabel}${why}.${next}`;
  if (link.nextAttemptAt !== null) return `The connection to the ${serviceLabel} was lost.${next}`;
  return null;
}

// A first attempt that takes this long is said to be slow, before its
// error is known.
export const SLOW_CONNECT_MS = 5000;

// The page's words for its socket while it is not connected: the trouble
// as above, or, once a first attempt has run for a few seconds, that it is
// still trying. Null while connected or early in a first attempt.
export function useSocketTrouble(serviceLabel: string, status: string, link: SocketLink): string | null {
  const [slow, setSlow] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    setSlow(false);
    if (status === "connected") return;
    const timer = setTimeout(() => setSlow(true), SLOW_CONNECT_MS);
    return () => clearTimeout(timer);
  }, [status, link.connectionError]);
  // The next try's time turns into "shortly" once it has come.
  useEffect(() => {
    if (link.nextAttemptAt === null) return;
    const timer = setTimeout(() => setNow(Date.now()), Math.max(0, link.nextAttemptAt - Date.now()) + 50);
    return () => clearTimeout(timer);
  }, [link.nextAttemptAt]);
  const text = socketTroubleText(serviceLabel, status, link, Math.max(now, Date.now()));
  if (text) return text;
  return slow && status !== "connected" ? `Still trying to reach the ${serviceLabel}…` : null;
}
