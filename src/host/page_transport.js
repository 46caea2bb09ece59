// The page's side of the bridge to the window host, the same for every engine. The
// engine puts it at the start of every document, before the interface's own scripts, as
// this function called with the engine's channel (page_transport.h). It defines the one
// page API the interface uses:
//
//   window.__quarnBridge.post(message) -> Promise
//     sends `message` ({kind: "invoke", cmd, args} or {kind: "host", op, args}) as JSON
//     text; resolves with the answer's value (parsed from JSON text, so object members
//     keep their order) or rejects with an Error whose message is the host's error text.
//     What JSON cannot write (a cycle, a BigInt) is refused here at once with
//     "unsupported message: " and the reason; what it leaves out is left out.
//   window.__quarnBridge.postText(message) -> Promise
//     the same, resolving with the answer's JSON text as it came (for tools that speak
//     the wire format directly).
//
// The channel is one-way, {send(text)}: each message leaves as
// "<document>:<id>:<JSON text>", the document's token drawn once when the transport is
// installed (so once per document) and the id issued here; the host answers with
// envelopes {id, ok: <JSON text>} or {id, error} that its delivery scripts hand to
// window.__quarnBridge.settle(envelopes), in order with the events. The host knows a new
// document by its token, also when the engine reports the document after its first
// message.
//
// Events do not pass here: the host's delivery scripts call
// window.__quarnHost.deliver(event, payload), which the interface defines.
(function installQuarnBridge(channel) {
  "use strict";

  // This document's token, 1 to 15 digits. Promises waiting for an envelope, by id; the
  // first id is random, so an answer meant for the document before a reload can never
  // settle a promise of this one.
  const documentToken = Math.floor(Math.random() * 999999999999999) + 1;
  const waiting = new Map();
  let nextId = Math.floor(Math.random() * 0x40000000) + 1;

  function asError(e) {
    return e instanceof Error ? e : new Error(String(e));
  }

  function encode(message) {
    let text;
    try {
      text = JSON.stringify(message);
    } catch (e) {
      throw new Error("unsupported message: " + (e && e.message));
    }
    return text === undefined ? "null" : text;
  }

  function send(text) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      waiting.set(id, { resolve, reject });
      try {
        channel.send(documentToken + ":" + id + ":" + text);
      } catch (e) {
        waiting.delete(id);
        reject(asError(e));
      }
    });
  }

  // Resolves with the answer's JSON text.
  function postText(message) {
    try {
      return send(encode(message));
    } catch (e) {
      return Promise.reject(asError(e));
    }
  }

  function post(message) {
    return postText(message).then(JSON.parse);
  }

  // Each envelope settles its promise once; an id nobody waits for is ignored.
  function settle(envelopes) {
    for (const envelope of envelopes) {
      const promise = envelope && waiting.get(envelope.id);
      if (!promise) continue;
      waiting.delete(envelope.id);
      if ("error" in envelope) promise.reject(new Error(String(envelope.error)));
      else promise.resolve(String(envelope.ok));
    }
  }

  Object.defineProperty(window, "__quarnBridge", {
    value: Object.freeze({ post, postText, settle }),
    configurable: true,
  });
})
