// The door's idle limit through the web door: a browser that has gone away
// without closing (a client that still answers pings) holds its line only until the
// limit, and the session then ends through the farewell.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { WebServer } = require("./web-server");
const { RawLine } = require("./raw-line");

test("a line that sends no key for the idle limit is closed, leaving nothing behind", async () => {
  // One minute, the shortest limit door.conf takes.
  const server = await WebServer.start({ idle: 1 });
  try {
    const line = await RawLine.open(server.url, server.origin);
    await line.waitForText("Your Choice [");
    // A client that has gone sends nothing more; this one still reads, to see the close.
    assert.equal(await line.closesWithin(150000), true, "the line closes after the idle limit");
    assert.ok(line.text().includes("[ VoRQ NewsLetter ]"), "the session ended through the farewell");
    await server.settled(30000);
    assert.deepEqual(server.applicationFiles(), []);
  } finally {
    await server.stop();
  }
});
