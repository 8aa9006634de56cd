// A WebSocket client of our own on the web door, for what a browser would
// never send: garbage, text frames, huge frames, floods, a client that stops
// reading, a connection cut without a close.
"use strict";

const WebSocket = require("ws");

class RawLine {
  constructor(socket) {
    this.socket = socket;
    this.chunks = [];
    this.closed = new Promise((resolve) => socket.on("close", (code) => resolve(code)));
    socket.on("message", (data) => this.chunks.push(Buffer.from(data)));
    socket.on("error", () => {}); // a cut line shows as its close
  }

  // Opens a line with `origin` as its Origin header (none when null); resolves
  // with the line, or rejects with the HTTP status of a refusal.
  static open(url, origin) {
    return new Promise((resolve, reject) => {
      const headers = {};
      const socket = new WebSocket(url.replace(/^http/, "ws"), origin === null ? { headers } : { origin });
      socket.binaryType = "nodebuffer";
      socket.once("open", () => resolve(new RawLine(socket)));
      socket.once("unexpected-response", (request, response) => {
        reject(Object.assign(new Error(`refused with ${response.statusCode}`), { status: response.statusCode }));
        request.destroy();
      });
      socket.once("error", reject);
    });
  }

  // Everything received, as text.
  text() {
    return Buffer.concat(this.chunks).toString("utf8");
  }

  received() {
    return this.chunks.reduce((sum, chunk) => sum + chunk.length, 0);
  }

  send(bytes) {
    return new Promise((resolve, reject) => this.socket.send(bytes, { binary: true }, (error) => (error ? reject(error) : resolve())));
  }

  sendText(text) {
    return new Promise((resolve, reject) => this.socket.send(text, { binary: false }, (error) => (error ? reject(error) : resolve())));
  }

  // Waits until `text` has arrived since byte `from`.
  async waitForText(text, from = 0, ms = 30000) {
    const end = Date.now() + ms;
    while (Buffer.concat(this.chunks).subarray(from).toString("utf8").indexOf(text) < 0) {
      if (Date.now() > end) throw new Error(`timed out waiting for "${text}"`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  // Waits until nothing has arrived for `ms`.
  async quiet(ms) {
    let count = this.received();
    let since = Date.now();
    while (Date.now() - since < ms) {
      await new Promise((resolve) => setTimeout(resolve, 50));
      if (this.received() !== count) {
        count = this.received();
        since = Date.now();
      }
    }
  }

  // Whether the line closes within `ms`.
  async closesWithin(ms = 30000) {
    let timer;
    const late = new Promise((resolve) => { timer = setTimeout(() => resolve(false), ms); });
    const closed = await Promise.race([this.closed.then(() => true), late]);
    clearTimeout(timer);
    return closed;
  }

  pause() {
    this.socket.pause();
  }

  resume() {
    this.socket.resume();
  }

  // Cuts the connection without a close frame, as a crashed client would.
  cut() {
    this.socket.terminate();
  }
}

module.exports = { RawLine };
