(() => {
  "use strict";
  if (window.__QM__) return;
  const token = "@TOKEN@";
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qm;
  const listeners = new Map();
  let nextListener = 1;

  const toBase64 = (view) => {
    const bytes = view instanceof ArrayBuffer ? new Uint8Array(view)
      : new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };

  // The program answers each message through the promise postMessage
  // returns: JSON text `[ok, value]`, or an error when it refuses the message.
  const settle = (answer, resolve, reject) => {
    let parsed;
    try { parsed = JSON.parse(answer); } catch (e) { reject("the reply could not be read: " + String(e)); return; }
    if (!Array.isArray(parsed)) { reject("the reply could not be read"); return; }
    if (parsed[0] === true) resolve(parsed[1]); else reject(parsed[1]);
  };

  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    if (!handler) { reject("command channel unavailable"); return; }
    const message = { t: token, cmd: String(cmd) };
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) message.bytes = toBase64(args);
    else message.args = args === undefined ? {} : args;
    let text;
    try { text = JSON.stringify(message); } catch (e) { reject(String(e)); return; }
    let posted;
    try { posted = handler.postMessage(text); } catch (e) { reject(String(e)); return; }
    Promise.resolve(posted).then(
      (answer) => settle(answer, resolve, reject),
      (error) => reject(error && error.message !== undefined ? String(error.message) : String(error)));
  });

  // Listening is one of the shell's operations: the program decides whether
  // this page may hear events at all before the handler is kept.
  const listen = (event, callback) => {
    const name = String(event);
    return invoke("shell:event|listen", { event: name }).then((eventId) => {
      const id = nextListener++;
      let set = listeners.get(name);
      if (!set) { set = new Map(); listeners.set(name, set); }
      set.set(id, callback);
      return () => {
        const current = listeners.get(name);
        if (!current || !current.delete(id)) return;
        invoke("shell:event|unlisten", { event: name, eventId }).catch(() => {});
      };
    });
  };

  const fileUrl = (path) => "@FILE_ORIGIN@/" + encodeURIComponent(String(path));

  const dispatch = (event, payload) => {
    const set = listeners.get(event);
    if (!set) return;
    for (const callback of Array.from(set.values())) {
      try { callback(payload); } catch (e) { setTimeout(() => { throw e; }); }
    }
  };

  Object.defineProperty(window, "__QM__", {
    value: Object.freeze({ invoke, listen, fileUrl, platform: "linux", hosts: Object.freeze(@HOSTS@) }),
    enumerable: false, configurable: false, writable: false,
  });
  Object.defineProperty(window, "__qm_event", { value: dispatch, configurable: false, writable: false });
})();
