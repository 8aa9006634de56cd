// The web door under bad input and at its limits: each abusive line is a
// case, run beside a browser caller who fills in the form. The server must
// keep serving that caller, lose nothing, and leave no process or folder.
"use strict";

const assert = require("node:assert/strict");
const path = require("node:path");
const { test, before, after, afterEach } = require("node:test");
const { WebServer, sleep, waitFor } = require("./web-server");
const { launchBrowser, Caller } = require("./browser");
const { Application, fillIn, readNewsletter, pageCount, QUESTIONS, CREDIT } = require("./callers");

const demo = path.resolve(__dirname, "../../demo");
const { RawLine } = require("./raw-line");

const MENU = "Your Choice [";
const FAREWELL = "[ VoRQ NewsLetter ]";
// How long the client that reads nothing stops reading: a minute, unless
// told less (the pipes and sockets fill within a second either way).
const stallSeconds = Number(process.env.VORQ_WEB_STALL_SECONDS || 60);

let server;
let browser;
let nextApplication = 300;

before(async () => {
  server = await WebServer.start();
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
});

afterEach(async () => {
  await server.settled(60000);
});

// A repeatable stream of bytes.
function noise(seed, length) {
  const bytes = Buffer.alloc(length);
  let state = seed;
  for (let i = 0; i < length; i++) {
    state = (state * 1103515245 + 12345) >>> 0;
    bytes[i] = state >>> 24;
  }
  return bytes;
}

// Runs `abuse(line)` on a raw line at the menu while a browser caller fills in
// the form and leaves; that caller's application must arrive intact.
async function besideAnHonestCaller(abuse) {
  const before = new Set(server.applicationFiles().map((file) => file.name));
  const application = new Application(nextApplication++);
  const honest = (async () => {
    const caller = await Caller.call(browser, server.url);
    try {
      await caller.waitForMenu(60000);
      await fillIn(caller, application);
      await caller.type("7");
      await caller.waitForStatus("Goodbye", 60000);
    } finally {
      await caller.hangUp();
    }
  })();
  const line = await RawLine.open(server.url, server.origin);
  await line.waitForText(MENU);
  await Promise.all([honest, abuse(line)]);
  if (!(await line.closesWithin(1))) line.cut();
  await server.settled(60000);
  const added = server.applicationFiles().filter((file) => !before.has(file.name));
  const honestOnes = added.filter((file) => file.bytes.equals(application.fileBytes()));
  assert.equal(honestOnes.length, 1, `the honest caller's application, among ${added.map((f) => f.name)}`);
  return added.filter((file) => !file.bytes.equals(application.fileBytes()));
}

// Sends key 7 at the menu and expects the farewell, then the close.
async function leaves(line) {
  const from = line.received();
  await line.send(Buffer.from("7"));
  await line.waitForText(FAREWELL, from, 60000);
  assert.equal(await line.closesWithin(30000), true, "the line closes after the farewell");
}

// Each abuse; the garbage may well fill in the form, the others never do.
const abuses = [
  ["garbage binary frames", { mayApply: true }, async (line) => {
    for (let i = 0; i < 200; i++) await line.send(noise(i + 1, 1 + ((i * 37) % 300)));
  }],
  ["text frames reach the program as keys", {}, async (line) => {
    await line.sendText("8");
    await line.sendText("8 9 :;");
    // Key 7 as text: the program leaves as for a binary 7.
    await line.sendText("7");
    await line.waitForText(FAREWELL, 0, 60000);
    assert.equal(await line.closesWithin(30000), true);
  }],
  ["a frame of 1 MB", {}, async (line) => {
    // Keys the menu ignores: the program must read them all and still answer.
    await line.send(Buffer.alloc(1 << 20, "9"));
    await leaves(line);
  }],
  ["10,000 keys a second for three seconds", {}, async (line) => {
    const key = Buffer.from("8");
    for (let tick = 0; tick < 300; tick++) {
      const sent = [];
      for (let i = 0; i < 100; i++) sent.push(line.send(key));
      await Promise.all(sent);
      await sleep(10);
    }
    await leaves(line);
  }],
  [`a client that reads nothing for ${stallSeconds} s while pages are drawn`, {}, async (line) => {
    line.pause();
    // Newsletter 1 read to its end, over and over: each page is drawn whole,
    // so the program's output backs up behind the client, and the program
    // must go on reading keys meanwhile. Each round ends at the menu.
    const round = Buffer.from("1" + "\r".repeat(pageCount(demo, "DATA5")));
    const end = Date.now() + stallSeconds * 1000;
    while (Date.now() < end) {
      await line.send(round);
      await sleep(200);
    }
    line.resume();
    await line.quiet(1000);
    await leaves(line);
  }],
  ["a connection cut in a newsletter", {}, async (line) => {
    await line.send(Buffer.from("1"));
    await line.waitForText("When Ready");
    line.cut();
  }],
];

for (const [name, { mayApply }, abuse] of abuses) {
  test(`${name}: the others are served, nothing is lost, nothing is left`, async () => {
    const others = await besideAnHonestCaller(abuse);
    if (!mayApply) assert.deepEqual(others.map((file) => file.name), []);
    // Whatever the garbage answered, a collected file is a whole application.
    for (const file of others) {
      const lines = file.bytes.toString("latin1").split("\r\n");
      assert.equal(lines.length, 14, `${file.name} has thirteen lines`);
      assert.deepEqual(lines.slice(12), [CREDIT, ""]);
    }
  });
}

test("a line without the server's Origin is refused, one with it is served", async () => {
  const cases = [
    [null, 403],
    ["http://elsewhere.example", 403],
    ["null", 403],
    [`http://localhost:${server.port + 1}`, 403],
    [server.origin, 101],
  ];
  for (const [origin, status] of cases) {
    let got;
    try {
      const line = await RawLine.open(server.url, origin);
      got = 101;
      await line.waitForText(MENU);
      await leaves(line);
    } catch (error) {
      if (!error.status) throw error;
      got = error.status;
    }
    assert.equal(got, status, `Origin ${origin}`);
  }
});

// The form over a raw line: each answer once its prompt has arrived.
async function rawFillIn(line, application, stopAfter = Infinity) {
  const answers = [
    ["Handle [", application.handle + "\r"],
    ["Name   [", application.name + "\r"],
    ["Phone [", application.phone + "\r"],
    ["Age [", application.age],
    ["1 [", application.references[0] + "\r"],
    ["2 [", application.references[1] + "\r"],
    ["3 [", application.references[2] + "\r"],
    // A question's "[Y/N]" is in colours of its own: the words come first.
    ...QUESTIONS.map(([, , question], i) => [question.slice(0, question.indexOf("?") + 1),
      (application.keptKeys + application.otherKeys)[i]]),
  ];
  let from = line.received();
  await line.send(Buffer.from("4"));
  for (const [prompt, keys] of answers.slice(0, stopAfter)) {
    await line.waitForText(prompt, from);
    from = line.received();
    await line.send(Buffer.from(keys, "latin1"));
  }
  if (stopAfter === Infinity) await line.waitForText(MENU, from);
}

test("a connection cut after the form still delivers the application; one cut inside it leaves nothing", async () => {
  const before = new Set(server.applicationFiles().map((file) => file.name));
  const finished = new Application(nextApplication++);
  const unfinished = new Application(nextApplication++);
  const cases = [
    [finished, Infinity],
    // Handle, name and phone answered: the form writes its file only when it is complete.
    [unfinished, 3],
  ];
  await Promise.all(cases.map(async ([application, stopAfter]) => {
    const line = await RawLine.open(server.url, server.origin);
    await line.waitForText(MENU);
    await rawFillIn(line, application, stopAfter);
    line.cut();
  }));
  await server.settled(60000);
  const added = server.applicationFiles().filter((file) => !before.has(file.name));
  assert.deepEqual(added.map((file) => file.bytes), [finished.fileBytes()]);
});

test("a page closed at every step leaves nothing behind but a finished form", async () => {
  const before = new Set(server.applicationFiles().map((file) => file.name));
  const finished = new Application(nextApplication++);
  const steps = [
    ["as it loads", async () => {}],
    ["at the menu", async (caller) => caller.waitForMenu(60000)],
    ["on a newsletter page", async (caller) => {
      await caller.waitForMenu(60000);
      await caller.type("3");
      await caller.waitForText(23, 10, "Press [ENTER] When Ready", 60000);
    }],
    ["after a newsletter", async (caller) => {
      await caller.waitForMenu(60000);
      await readNewsletter(caller, "1");
    }],
    ["in the form", async (caller) => {
      await caller.waitForMenu(60000);
      await fillIn(caller, new Application(nextApplication++), { stopAfter: 5 });
    }],
    ["during the roster", async (caller) => {
      await caller.waitForMenu(60000);
      await caller.type("5");
      await caller.waitForRows((rows) => rows[9].substr(51, 15) !== "Your Choice [_]", "the roster");
    }],
    ["after the form", async (caller) => {
      await caller.waitForMenu(60000);
      await fillIn(caller, finished);
    }],
    ["after the farewell", async (caller) => {
      await caller.waitForMenu(60000);
      await caller.type("7");
      await caller.waitForStatus("Goodbye", 60000);
    }],
  ];
  await Promise.all(steps.map(async ([, walk]) => {
    const caller = await Caller.call(browser, server.url);
    await walk(caller);
    await caller.hangUp();
  }));
  await server.settled(60000);
  const added = server.applicationFiles().filter((file) => !before.has(file.name));
  assert.deepEqual(added.map((file) => file.bytes), [finished.fileBytes()]);
});

test("past the door's line limit the page shows the busy screen, and calling again later gets a line", async () => {
  const small = await WebServer.start({ lines: 2 });
  try {
    const lines = [];
    for (let i = 0; i < 2; i++) {
      const line = await RawLine.open(small.url, small.origin);
      await line.waitForText(MENU);
      lines.push(line);
    }
    const caller = await Caller.call(browser, small.url);
    try {
      await caller.waitForText(2, 2, "All 2 lines are busy. Please call again later.");
      await caller.waitForStatus("The line was dropped");
      assert.equal(await caller.page.$eval("#again", (button) => button.hidden), false);
      await leaves(lines.pop());
      await waitFor(() => small.workingFolders().length === 1, "the line to be free");
      await caller.page.click("#again");
      await caller.waitForMenu(60000);
      assert.equal(await caller.status(), "Connected.");
      assert.equal(await caller.page.$eval("#again", (button) => button.hidden), true);
    } finally {
      await caller.hangUp();
      for (const line of lines) line.cut();
    }
    await small.settled(60000);
  } finally {
    await small.stop();
  }
});

test("a third call from one address is told so, and gets a line once one of its two has hung up", async () => {
  const shared = await WebServer.start({ "lines-per-address": 2 });
  try {
    const lines = [];
    for (let i = 0; i < 2; i++) {
      const line = await RawLine.open(shared.url, shared.origin);
      await line.waitForText(MENU);
      lines.push(line);
    }
    const caller = await Caller.call(browser, shared.url);
    try {
      await caller.waitForText(2, 2, "Too many calls from your address. Please call again later.");
      await caller.waitForStatus("The line was dropped");
      assert.equal(shared.workingFolders().length, 2, "the refused call left a folder");
      lines.pop().cut();
      await waitFor(() => shared.workingFolders().length === 1, "the end of the call that hung up");
      await caller.page.click("#again");
      await caller.waitForMenu(60000);
      assert.equal(await caller.status(), "Connected.");
    } finally {
      await caller.hangUp();
      for (const line of lines) line.cut();
    }
    await shared.settled(60000);
  } finally {
    await shared.stop();
  }
});
