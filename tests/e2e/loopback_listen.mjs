// A fake service that goes away and comes back. It keeps its port while it
// is away and drops every connection the moment it is made, so the program
// meets a dead service, and no other test's server can take the port in the
// meantime (a closed port is anyone's under `ctest -j`).
const paused = new WeakSet();
const watched = new WeakSet();

function dropWhilePaused(server) {
  if (watched.has(server)) return;
  watched.add(server);
  // Before the HTTP parser or a WebSocket upgrade sees a byte of it.
  server.prependListener("connection", (socket) => {
    if (paused.has(server)) socket.destroy();
  });
}

export async function stopListening(server) {
  dropWhilePaused(server);
  paused.add(server);
  server.closeAllConnections?.();
}

export async function listenAgain(server) {
  paused.delete(server);
}
