// A stand-in for the local Discord client: the Unix socket "discord-ipc-0"
// in the desktop's runtime folder, where the program looks first. It
// answers the handshake with READY and records every frame the program
// sends, in order; frames are 8 bytes (opcode, length, little-endian) and
// a JSON payload.
//
//   const discord = await startFakeDiscord(folder);
//   discord.frames()      // [{ opcode, json }]
//   discord.activities()  // the SET_ACTIVITY frames' activity, null for a clear
//   await discord.close();
import { rmSync } from "node:fs";
import net from "node:net";
import path from "node:path";

const READY = JSON.stringify({ cmd: "DISPATCH", evt: "READY", data: { v: 1 } });

function frame(opcode, text) {
  const payload = Buffer.from(text, "utf8");
  const header = Buffer.alloc(8);
  header.writeUInt32LE(opcode, 0);
  header.writeUInt32LE(payload.length, 4);
  return Buffer.concat([header, payload]);
}

export async function startFakeDiscord(folder) {
  const socketPath = path.join(folder, "discord-ipc-0");
  rmSync(socketPath, { force: true });
  const frames = [];
  const clients = new Set();
  const server = net.createServer((socket) => {
    clients.add(socket);
    let buffered = Buffer.alloc(0);
    socket.on("data", (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      while (buffered.length >= 8) {
        const opcode = buffered.readUInt32LE(0);
        const length = buffered.readUInt32LE(4);
        if (buffered.length < 8 + length) break;
        const text = buffered.subarray(8, 8 + length).toString("utf8");
        buffered = buffered.subarray(8 + length);
        let json = null;
        try {
          json = JSON.parse(text);
        } catch {}
        frames.push({ opcode, json });
        if (opcode === 0) socket.write(frame(1, READY));
      }
    });
    socket.on("close", () => clients.delete(socket));
    socket.on("error", () => {});
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(socketPath, resolve);
  });
  return {
    path: socketPath,
    frames: () => [...frames],
    activities: () =>
      frames.filter((f) => f.json?.cmd === "SET_ACTIVITY").map((f) => f.json?.args?.activity ?? null),
    close() {
      for (const socket of clients) socket.destroy();
      return new Promise((resolve) => server.close(() => (rmSync(socketPath, { force: true }), resolve())));
    },
  };
}
