// The one request function for the product backend and the community
// statistics service. The interface never opens a connection itself: every
// request goes through the program's HTTP bridge commands, which add the
// backend's credentials, hold community hosts to their allow-list and cache
// some replies. Every failure is one console line and a null result.
import { httpGet, httpPost, quillmarshGet, quillmarshPost } from "./commands";
import { connectionStore, outcomeOfFailure, REACHED, type ServiceName } from "./connection";
import { API_BASE, COMMUNITY_DOMAIN, SITE_ORIGIN } from "./hosts";

export interface ApiRequestOptions {
  method?: string;
  // A JSON value, or the JSON text of one.
  body?: unknown;
}

export type Route =
  | { kind: "backend"; path: string }
  | { kind: "community"; url: string }
  | { kind: "unroutable" };

function hostOf(url: string): string | null {
  try {
    return new URL(url).hostname.toLowerCase();
  } catch {
    return null;
  }
}

// The backend takes paths only: a URL under the API base goes as its path
// below it, and any other address of the product site reaches nothing, so
// no page can point the authenticated bridge at a page of the site.
export function routeOf(url: string, apiBase = API_BASE, siteOrigin = SITE_ORIGIN, community = COMMUNITY_DOMAIN): Route {
  if (url.startsWith("/")) return { kind: "backend", path: url };
  if (apiBase && (url === apiBase || url.startsWith(apiBase + "/") || url.startsWith(apiBase + "?"))) {
    const rest = url.slice(apiBase.length);
    return { kind: "backend", path: rest.startsWith("/") ? rest : "/" + rest };
  }
  if (siteOrigin && (url === siteOrigin || url.startsWith(siteOrigin + "/"))) return { kind: "unroutable" };
  // The program checks the host again on every hop; this only keeps
  // look-alike hosts from ever being asked.
  if (community && url.startsWith("https://")) {
    const host = hostOf(url);
    if (host && (host === community || host.endsWith("." + community))) return { kind: "community", url };
  }
  return { kind: "unroutable" };
}

function bodyOf(body: unknown): unknown {
  if (body === undefined || body === null) return null;
  // A text body that is not JSON fails the call before anything is sent.
  if (typeof body === "string") return JSON.parse(body);
  return body;
}

// A read as its caller can judge it: the reply (null for an empty one), or
// a failure that says whether the service could not be reached at all and
// whether it answered that it has no such thing (HTTP 404).
export type ApiReply<T> = { ok: true; value: T | null } | { ok: false; unreachable: boolean; notFound?: boolean };

// A failure that leaves the caller not knowing: anything but the service's
// own "not found".
export const readFailed = (reply: ApiReply<unknown>): boolean => !reply.ok && reply.notFound !== true;

const serviceOf = (route: Route): ServiceName => (route.kind === "community" ? "matchData" : "backend");

export async function apiRead<T = unknown>(url: string | null, options: ApiRequestOptions = {}): Promise<ApiReply<T>> {
  // A path that apiPath() refused has been reported there already.
  if (url === null) return { ok: false, unreachable: false };
  const method = (options.method ?? "GET").toUpperCase();
  const body = bodyOf(options.body);
  const route = routeOf(url);
  if (route.kind === "unroutable") {
    console.error("[API Client] Unroutable host (not allow-listed): " + url);
    return { ok: false, unreachable: false };
  }
  let reply: string;
  try {
    if (route.kind === "backend")
      reply = method === "GET" ? await quillmarshGet(route.path) : await quillmarshPost(route.path, body);
    else reply = method === "GET" ? await httpGet(route.url) : await httpPost(route.url, body);
  } catch (error) {
    console.error("[API Client Error] " + url + ":", error);
    const outcome = outcomeOfFailure(error);
    // A read may be asked again to find out when the service is back; a
    // send never is (its caller says it was not sent).
    const retry = method === "GET" ? () => apiRead(url) : undefined;
    connectionStore.report(serviceOf(route), outcome, retry);
    return { ok: false, unreachable: outcome.kind === "unreachable", notFound: /^HTTP 404\b/.test(String(error)) };
  }
  connectionStore.report(serviceOf(route), REACHED);
  if (typeof reply !== "string" || reply.trim() === "") return { ok: true, value: null };
  try {
    return { ok: true, value: JSON.parse(reply) as T };
  } catch (error) {
    console.error("[API Client Error] " + url + ":", error);
    return { ok: false, unreachable: false };
  }
}

// Every failure is one console line and a null result.
export async function apiRequest<T = unknown>(url: string | null, options: ApiRequestOptions = {}): Promise<T | null> {
  const reply = await apiRead<T>(url, options);
  return reply.ok ? reply.value : null;
}

const DECIMAL = /^\d+$/;

function decimalText(value: unknown): string | null {
  if (typeof value === "number") return Number.isSafeInteger(value) && value >= 0 ? String(value) : null;
  if (typeof value === "bigint") return value >= 0n ? value.toString() : null;
  if (typeof value === "string" && DECIMAL.test(value)) return value;
  return null;
}

// Forms a backend path from a template whose every inserted value must be a
// decimal id (`apiPath\`/match/${matchId}\``). Anything else, such as an id
// taken from an outside service that holds "../" or "?", is refused with a
// console line and the path is null, which apiRequest answers with null.
export function apiPath(parts: TemplateStringsArray, ...values: unknown[]): string | null {
  let path = parts[0];
  for (let i = 0; i < values.length; i += 1) {
    const text = decimalText(values[i]);
    if (text === null) {
      console.error("[API Client] Refused a path value that is not a decimal id:", values[i]);
      return null;
    }
    path += text + parts[i + 1];
  }
  return path;
}
