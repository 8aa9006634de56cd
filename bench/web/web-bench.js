// The web door's figures: time to the first menu in the page (navigation
// start to "Your Choice [_]" in xterm.js's buffer), single callers one after
// another and a crowd at once, with the server's memory and CPU per caller.
// Run by bench/web/run-web-bench after a build; not by CI.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { WebServer } = require("../../tests/web/web-server");
const { quantile, median, cpuTicks, pssByProgram } = require("./server-figures");
const { launchBrowser, Caller } = require("../../tests/web/browser");

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : fallback;
}

const singles = Number(option("--singles", 20));
const crowd = Number(option("--crowd", 200));
const jsonOut = option("--json", null);

// Installed before the page's own script: when the page makes its terminal,
// each parsed write is checked for the menu, and the moment it first shows
// is kept (milliseconds since navigation start).
function watchForMenu() {
  let value;
  Object.defineProperty(window, "vorq", {
    configurable: true,
    get: () => value,
    set: (v) => {
      value = v;
      const watch = v.terminal.onWriteParsed(() => {
        const row = v.terminal.buffer.active.getLine(9).translateToString();
        if (row.substr(51, 15) === "Your Choice [_]") {
          window.vorqMenuAt = performance.now();
          watch.dispose();
        }
      });
    },
  });
}

async function firstMenu(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 800, height: 600 });
  await page.evaluateOnNewDocument(watchForMenu);
  await page.goto(url);
  await page.waitForFunction(() => window.vorqMenuAt !== undefined, { timeout: 120000, polling: 100 });
  const at = await page.evaluate(() => window.vorqMenuAt);
  return { context, page, caller: new Caller(page), at };
}

async function leave({ context, caller }) {
  await caller.type("7");
  await caller.waitForStatus("Goodbye", 120000);
  await context.close();
}

async function main() {
  const server = await WebServer.start({ lines: Math.max(50, crowd + 10), idle: 15 });
  // One renderer process serves many pages of the one site, so that the
  // crowd fits the machine; it is the callers' side, not the server's.
  const browser = await launchBrowser(["--renderer-process-limit=16"]);
  const figures = { singles: [], crowd: null };
  const ticksPerSecond = 100;
  try {
    for (let i = 0; i < singles; i++) {
      const before = cpuTicks(server.process.pid);
      const session = await firstMenu(browser, server.url);
      await leave(session);
      await server.settled(60000);
      figures.singles.push({ firstMenuMs: session.at, cpuMs: ((cpuTicks(server.process.pid) - before) * 1000) / ticksPerSecond });
    }
    const singleMenus = figures.singles.map((s) => s.firstMenuMs);
    console.log(`single callers: ${singles}, first menu median ${median(singleMenus).toFixed(0)} ms, ` +
      `p90 ${quantile(singleMenus, 0.9).toFixed(0)} ms, server CPU per caller ${median(figures.singles.map((s) => s.cpuMs)).toFixed(0)} ms (median)`);

    if (crowd > 0) {
      const before = cpuTicks(server.process.pid);
      const started = Date.now();
      const sessions = await Promise.all(Array.from({ length: crowd }, () => firstMenu(browser, server.url)));
      const menus = sessions.map((s) => s.at);
      const pss = pssByProgram(server.process.pid);
      const totalKib = Object.values(pss).reduce((sum, p) => sum + p.kib, 0);
      await Promise.all(sessions.map(leave));
      await server.settled(120000);
      const cpuMs = ((cpuTicks(server.process.pid) - before) * 1000) / ticksPerSecond;
      const collected = server.applicationFiles().length;
      figures.crowd = {
        callers: crowd, reachedMenu: menus.length, firstMenuMedianMs: median(menus), firstMenuP90Ms: quantile(menus, 0.9),
        firstMenuMaxMs: Math.max(...menus), pssPerCallerKib: totalKib / crowd, pss, cpuPerCallerMs: cpuMs / crowd,
        wallS: (Date.now() - started) / 1000, collected,
      };
      console.log(`crowd: ${crowd} at once, ${menus.length} reached the menu, first menu median ` +
        `${median(menus).toFixed(0)} ms, p90 ${quantile(menus, 0.9).toFixed(0)} ms, max ${Math.max(...menus).toFixed(0)} ms`);
      console.log(`  PSS per caller at the menu ${(totalKib / crowd).toFixed(0)} KiB (the server's share included); ` +
        `server CPU per caller ${(cpuMs / crowd).toFixed(1)} ms; wall ${figures.crowd.wallS.toFixed(1)} s`);
      for (const [name, { processes, kib }] of Object.entries(pss)) {
        console.log(`  ${name}: ${processes} processes, ${(kib / crowd).toFixed(0)} KiB per caller`);
      }
    }
  } finally {
    await browser.close();
    await server.stop();
  }
  if (jsonOut) fs.writeFileSync(path.resolve(jsonOut), JSON.stringify(figures, null, 2));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
