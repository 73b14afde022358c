// A loopback stand-in for the product backend: the program gets its base
// URL as QUILLMARSH_API_BASE. Routes are paths below the API base (the
// query ignored); a route's reply is a JSON value, or a function of the
// recorded request returning { status, body } or a JSON value, or a promise
// of either (the reply waits for it). Any other path answers 404. Every
// request is recorded in arrival order.
import http from "node:http";

const API_PREFIX = "/api";

export async function startFakeBackend(initialRoutes = {}) {
  const routes = new Map(Object.entries(initialRoutes));
  const requests = [];

  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on("data", (chunk) => chunks.push(chunk));
    req.on("end", async () => {
      const url = new URL(req.url, "http://backend.invalid");
      const below = url.pathname.startsWith(API_PREFIX) ? url.pathname.slice(API_PREFIX.length) || "/" : url.pathname;
      const recorded = {
        method: req.method,
        path: below,
        query: url.search,
        headers: req.headers,
        body: Buffer.concat(chunks).toString("utf8"),
      };
      requests.push(recorded);
      const route = routes.get(below);
      let reply = route === undefined ? { status: 404, body: { error: "not found" } } : route;
      if (typeof reply === "function") reply = await reply(recorded);
      const framed = reply && typeof reply === "object" && "status" in reply && "body" in reply ? reply : { status: 200, body: reply };
      const text = typeof framed.body === "string" ? framed.body : JSON.stringify(framed.body);
      res.writeHead(framed.status, { "content-type": "application/json" });
      res.end(text);
    });
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  const { port } = server.address();

  return {
    base: `http://127.0.0.1:${port}${API_PREFIX}`,
    route(routePath, reply) {
      routes.set(routePath, reply);
    },
    // Recorded requests, all of them or those to one path.
    requests(routePath) {
      return routePath === undefined ? [...requests] : requests.filter((r) => r.path === routePath);
    },
    count(routePath) {
      return requests.filter((r) => r.path === routePath).length;
    },
    close() {
      server.closeAllConnections?.();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
