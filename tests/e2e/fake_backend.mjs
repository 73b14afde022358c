// A loopback stand-in for the product backend: the program gets its base
// URL as QUILLMARSH_API_BASE. The same server stands in for the outside
// hosts the program reads (the public match-data service, the game's
// replay service and the game-assets service, at `origin`): their paths
// are not under "/api", so a route names them whole
// ("/v1/matches/1/metadata"). Routes are paths below the API base (the
// query ignored); a route's reply is a JSON value, a Buffer (sent as
// bytes), or a function of the recorded request returning { status, body }
// or either of those, or a promise of one (a reply that takes its time), or
// { status, stream(res) }, which writes the body itself (a reply that
// trickles). Any other path answers 404. Every request is
// recorded in arrival order; a gzipped body is recorded unpacked as well
// (`bodyText`). `pause()` drops every connection until
// `resume()`.
import http from "node:http";
import { gunzipSync } from "node:zlib";

import { listenAgain, stopListening } from "./loopback_listen.mjs";

const API_PREFIX = "/api";

export async function startFakeBackend(initialRoutes = {}) {
  const routes = new Map(Object.entries(initialRoutes));
  const requests = [];

  // A route's reply as the response: { status, body } or a bare body, a
  // Buffer as bytes, anything else as JSON.
  const respond = (res, reply) => {
    if (reply && typeof reply === "object" && typeof reply.stream === "function") {
      res.writeHead(reply.status ?? 200, { "content-type": "application/json" });
      reply.stream(res);
      return;
    }
    const framed =
      reply && typeof reply === "object" && !Buffer.isBuffer(reply) && "status" in reply && "body" in reply
        ? reply
        : { status: 200, body: reply };
    if (Buffer.isBuffer(framed.body)) {
      res.writeHead(framed.status, { "content-type": "application/octet-stream" });
      res.end(framed.body);
      return;
    }
    const text = typeof framed.body === "string" ? framed.body : JSON.stringify(framed.body);
    res.writeHead(framed.status, { "content-type": "application/json" });
    res.end(text);
  };

  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on("data", (chunk) => chunks.push(chunk));
    req.on("end", () => {
      const url = new URL(req.url, "http://backend.invalid");
      const below = url.pathname.startsWith(API_PREFIX) ? url.pathname.slice(API_PREFIX.length) || "/" : url.pathname;
      const raw = Buffer.concat(chunks);
      let bodyText = raw.toString("utf8");
      if (raw.length > 2 && raw[0] === 0x1f && raw[1] === 0x8b) {
        try {
          bodyText = gunzipSync(raw).toString("utf8");
        } catch {}
      }
      const recorded = {
        method: req.method,
        path: below,
        query: url.search,
        headers: req.headers,
        body: raw.toString("utf8"),
        bodyText,
      };
      requests.push(recorded);
      const route = routes.get(below);
      const reply = route === undefined ? { status: 404, body: { error: "not found" } } : route;
      Promise.resolve(typeof reply === "function" ? reply(recorded) : reply).then(
        (answer) => respond(res, answer),
        (error) => respond(res, { status: 500, body: { error: String(error) } }),
      );
    });
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  const { port } = server.address();

  return {
    base: `http://127.0.0.1:${port}${API_PREFIX}`,
    // Scheme, host and port: the outside hosts' base.
    origin: `http://127.0.0.1:${port}`,
    host: `127.0.0.1:${port}`,
    route(routePath, reply) {
      routes.set(routePath, reply);
    },
    unroute(routePath) {
      routes.delete(routePath);
    },
    // Recorded requests, all of them or those to one path.
    requests(routePath) {
      return routePath === undefined ? [...requests] : requests.filter((r) => r.path === routePath);
    },
    count(routePath) {
      return requests.filter((r) => r.path === routePath).length;
    },
    // Drops every connection, open and new, and takes them again: a
    // backend that goes away and comes back.
    async pause() {
      await stopListening(server);
    },
    resume() {
      return listenAgain(server);
    },
    close() {
      server.closeAllConnections?.();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
