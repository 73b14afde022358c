// A loopback stand-in for the product site's two web-socket services, the
// party finder at /ws/lfg and the board game at /ws/c4. The program gets
// its origin as QUILLMARSH_SITE_ORIGIN (a plain-http loopback origin, over
// which its workers speak plain ws). Every frame the program sends is
// recorded, parsed when it is JSON, and every close with its code; scripted
// answers reply to frames by type, and `send` pushes a message to every
// open connection of a path.
//   const party = await startPartyFake(require);        // require: resolves "ws"
//   party.answer("/ws/lfg", "FETCH_PARTIES", (frame) => ({ type: "PARTIES_LIST", ... }));
//   party.send("/ws/lfg", { type: "NEW_APPLICATION", application });
//   party.frames("/ws/lfg", "REGISTER"); party.closes("/ws/lfg");
//   await party.pause(); await party.resume();   // a service that goes away and comes back
import http from "node:http";

import { listenAgain, stopListening } from "./loopback_listen.mjs";

export const PARTY_PATHS = ["/ws/lfg", "/ws/c4"];

export async function startPartyFake(require, scripts = {}) {
  const { WebSocketServer } = require("ws");
  const answers = new Map();
  const frames = [];
  const closes = [];
  const connections = [];
  let nextId = 0;

  const answer = (path, type, responder) => answers.set(`${path} ${type}`, responder);
  for (const [path, byType] of Object.entries(scripts))
    for (const [type, responder] of Object.entries(byType)) answer(path, type, responder);

  const deliver = (connection, reply) => {
    for (const message of Array.isArray(reply) ? reply : [reply])
      if (message !== null && message !== undefined)
        connection.socket.send(typeof message === "string" ? message : JSON.stringify(message));
  };

  const servers = Object.fromEntries(PARTY_PATHS.map((path) => [path, new WebSocketServer({ noServer: true })]));
  for (const [path, wss] of Object.entries(servers)) {
    wss.on("connection", (socket) => {
      const connection = { id: ++nextId, path, socket, open: true, openedAt: Date.now() };
      connections.push(connection);
      socket.on("message", (data, isBinary) => {
        const text = data.toString("utf8");
        let message = null;
        if (!isBinary) {
          try {
            message = JSON.parse(text);
          } catch {}
        }
        frames.push({ path, connection: connection.id, text, message, at: Date.now() });
        const responder = message && answers.get(`${path} ${message.type}`);
        if (!responder) return;
        const reply = typeof responder === "function" ? responder(message, connection) : responder;
        deliver(connection, reply);
      });
      socket.on("close", (code, reason) => {
        connection.open = false;
        closes.push({ path, connection: connection.id, code, reason: reason.toString("utf8"), at: Date.now() });
      });
      socket.on("error", () => {});
    });
  }

  const server = http.createServer((_, res) => {
    res.writeHead(404);
    res.end();
  });
  server.on("upgrade", (req, socket, head) => {
    const wss = servers[new URL(req.url, "http://party.invalid").pathname];
    if (!wss) {
      socket.destroy();
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => wss.emit("connection", ws, req));
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  const { port } = server.address();

  const byPath = (list, path) => (path === undefined ? [...list] : list.filter((entry) => entry.path === path));
  return {
    origin: `http://127.0.0.1:${port}`,
    answer,
    // Pushes to every open connection of the path; resolves to how many got it.
    send(path, message) {
      const open = connections.filter((c) => c.path === path && c.open);
      for (const connection of open) deliver(connection, message);
      return open.length;
    },
    // Recorded frames, of one path and optionally one type, oldest first.
    frames(path, type) {
      const list = byPath(frames, path);
      return type === undefined ? list : list.filter((frame) => frame.message?.type === type);
    },
    closes: (path) => byPath(closes, path),
    connections: (path) => byPath(connections, path).map(({ socket, ...rest }) => rest),
    // Drops every connection, open and new, until `resume`: a service
    // that goes away and comes back.
    async pause() {
      for (const connection of connections) if (connection.open) connection.socket.terminate();
      await stopListening(server);
    },
    resume() {
      return listenAgain(server);
    },
    close() {
      for (const connection of connections) connection.socket.terminate();
      for (const wss of Object.values(servers)) wss.close();
      server.closeAllConnections?.();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
