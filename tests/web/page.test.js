// The web door in a real browser: Debian's chromium on a throwaway vorq-web,
// the real launcher and vorq behind it, the screen read out of xterm.js.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { test, before, after, afterEach } = require("node:test");
const { WebServer, waitFor, build } = require("./web-server");
const { launchBrowser, Caller } = require("./browser");
const { expectedMenu, menuTextDifferences, shownCell, differences } = require("./expected-screen");
const { Application, fillIn, readNewsletter, pageCount, CREDIT } = require("./callers");

const demo = path.resolve(__dirname, "../../demo");
let server;
let browser;
const callers = [];

async function call() {
  const caller = await Caller.call(browser, server.url);
  callers.push(caller);
  return caller;
}

before(async () => {
  server = await WebServer.start();
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
});

// Every caller hangs up at the end of its test, and leaves nothing behind.
afterEach(async () => {
  for (const caller of callers.splice(0)) {
    if (!caller.page.isClosed()) await caller.hangUp();
    assert.equal(caller.pageError, undefined, `the page failed: ${caller.pageError}`);
  }
  await server.settled();
});

test("the menu shows cell for cell as the program draws it, in exact 8x16 cells", async () => {
  const caller = await call();
  await caller.waitForMenu();
  const expected = expectedMenu(build, demo);
  const shown = (await caller.cells()).map((row) => row.map(shownCell));
  const wrong = differences(expected, shown);
  assert.deepEqual(wrong, [], `cells differ:\n${wrong.join("\n")}\n${(await caller.rows()).join("\n")}`);
  assert.deepEqual(menuTextDifferences(shown), []);

  const layout = await caller.page.evaluate(() => {
    const screen = document.querySelector(".xterm-screen");
    return {
      width: screen.offsetWidth,
      height: screen.offsetHeight,
      font: document.fonts.check('16px "VoRQ VGA"'),
      focused: document.activeElement === window.vorq.terminal.textarea,
      scrollback: window.vorq.terminal.options.scrollback,
      status: document.getElementById("status").textContent,
    };
  });
  assert.deepEqual(layout, { width: 640, height: 400, font: true, focused: true, scrollback: 0, status: "Connected." });

  // The glyphs are drawn in the VGA's colours, whichever way the program sent them.
  const drawn = await caller.page.evaluate((places) => places.map(([row, column]) => {
    let at = 0;
    for (const span of document.querySelectorAll(".xterm-rows > div")[row - 1].childNodes) {
      at += span.textContent.length;
      if (at >= column) return getComputedStyle(span.nodeType === 1 ? span : span.parentElement).color;
    }
    return null;
  }), [[10, 52], [12, 56], [2, 59], [10, 65]]);
  assert.deepEqual(drawn, ["rgb(255, 85, 85)", "rgb(85, 85, 255)", "rgb(85, 85, 85)", "rgb(255, 255, 85)"]);
  await caller.page.screenshot({ path: path.join(build, "web/menu.png") });
});

test("a newsletter is paged to its end and the menu comes back", async () => {
  const caller = await call();
  await caller.waitForMenu();
  const pages = await readNewsletter(caller, "2");
  assert.equal(pages.length, pageCount(demo, "DATA6"));
  assert.equal(new Set(pages.map((rows) => rows.join("\n"))).size, pages.length, "each page shows its own lines");
  await caller.waitForMenu();
});

test("the form filled in is collected intact when the caller leaves with 7", async () => {
  const before = new Set(server.applicationFiles().map((file) => file.name));
  const caller = await call();
  await caller.waitForMenu();
  const application = new Application(1);
  await fillIn(caller, application, { onScreenKeys: true });
  await caller.click("7");
  await caller.waitForStatus("Goodbye");
  assert.equal(await caller.page.$eval("#again", (button) => button.hidden), true);
  await server.settled();
  const added = server.applicationFiles().filter((file) => !before.has(file.name));
  assert.equal(added.length, 1);
  assert.match(added[0].name, /^\d{8}-\d{6}-127\.0\.0\.1-\d+-[A-Za-z0-9.-]+-\d+-\d+\.TXT$/);
  assert.deepEqual(added[0].bytes, application.fileBytes());
  assert.ok(added[0].bytes.includes(CREDIT));
});

test("the on-screen keys send what the keyboard's keys send", async () => {
  const caller = await call();
  await caller.waitForMenu();
  await caller.click("4");
  await caller.waitForText(2, 1, " Handle [\u00bf? ");
  await caller.type("Abc");
  await caller.waitForText(2, 13, "Abc");
  await caller.click("Backspace");
  await caller.waitForText(2, 13, "Ab ");
  await caller.click("Esc");
  await caller.waitForText(2, 13, "   ");
  await caller.type("Q");
  await caller.click("Enter");
  await caller.waitForText(3, 1, " Name   [\u00bf? ");
  const focused = await caller.page.evaluate(() => document.activeElement === window.vorq.terminal.textarea);
  assert.equal(focused, true, "the terminal keeps the focus after a click on a key");
});

test("key 7 says goodbye, closes the line and removes the working folder", async () => {
  const caller = await call();
  await caller.waitForMenu();
  await waitFor(() => server.workingFolders().length === 1, "the caller's working folder");
  await caller.type("7");
  await caller.waitForStatus("Goodbye");
  await waitFor(() => server.workingFolders().length === 0, "the working folder to go");
  const stdin = await caller.page.evaluate(() => window.vorq.terminal.options.disableStdin);
  assert.equal(stdin, true, "the closed terminal takes no more keys");
});

test("blinking cells change between two screenshots, steady ones do not", async () => {
  const caller = await call();
  await caller.waitForMenu();
  const place = await caller.page.evaluate(() => {
    const box = document.querySelector(".xterm-screen").getBoundingClientRect();
    return { x: box.left, y: box.top };
  });
  // The key marker at (10, 65) blinks; "Y" of "Your Choice" at (10, 52) does not.
  const clip = (row, column) => ({ x: place.x + (column - 1) * 8, y: place.y + (row - 1) * 16, width: 8, height: 16 });
  const marker = new Set();
  const steady = new Set();
  await waitFor(async () => {
    marker.add((await caller.page.screenshot({ clip: clip(10, 65), encoding: "base64" })));
    steady.add((await caller.page.screenshot({ clip: clip(10, 52), encoding: "base64" })));
    return marker.size >= 2;
  }, "the marker to blink", 10000, 60);
  assert.equal(steady.size, 1, "a steady cell looks the same in every screenshot");
});

test("twenty pages at once each fill in the form: twenty applications, each collected once", async () => {
  const before = new Set(server.applicationFiles().map((file) => file.name));
  const count = 20;
  const applications = Array.from({ length: count }, (_, i) => new Application(100 + i));
  await Promise.all(applications.map(async (application) => {
    const caller = await call();
    await caller.waitForMenu(60000);
    await fillIn(caller, application);
    await caller.type("7");
    await caller.waitForStatus("Goodbye", 60000);
    await caller.hangUp();
  }));
  await server.settled(60000);
  const added = server.applicationFiles().filter((file) => !before.has(file.name));
  const got = added.map((file) => file.bytes.toString("latin1")).sort();
  const wanted = applications.map((application) => application.fileBytes().toString("latin1")).sort();
  assert.deepEqual(got, wanted);
  assert.equal(fs.readdirSync(server.applications).filter((name) => name.startsWith(".incoming-")).length, 0);
});
