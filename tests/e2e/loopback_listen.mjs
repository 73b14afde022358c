// A fake service that goes away and comes back: it stops listening, so its
// port refuses as a closed one does, and listens on the same port again.
export async function stopListening(server) {
  server.closeAllConnections?.();
  await new Promise((resolve) => server.close(() => resolve()));
}

export function listenAgain(server, port) {
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      server.off("error", reject);
      resolve();
    });
  });
}
