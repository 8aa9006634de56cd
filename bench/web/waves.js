// The web door's servers side by side under waves of callers: raw WebSocket
// clients (no browser) reach the first menu all at once, leave through key 7,
// and the next wave comes to the same server. After each wave at the menu:
// the PSS of every process of the door's account (the server and all under
// it), first-menu p50/p90, and the server's CPU per caller (its own and its
// waited-for children's). Run by bench/web/run-waves-bench; not by CI.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { WebServer, sleep } = require("../../tests/web/web-server");
const { quantile, cpuTicks, pssByProgram } = require("./server-figures");
const { RawLine } = require("../../tests/web/raw-line");

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : fallback;
}

const waves = option("--waves", "100,500,999").split(",").map(Number);
const servers = option("--servers", "websocketd,relay").split(",");
const pause = Number(option("--pause", 20));
const jsonOut = option("--json", null);
const lines = Math.max(...waves);

const MENU = "Your Choice [";
const FAREWELL = "[ VoRQ NewsLetter ]";

// How each server is started: websocketd with the arguments vorq-web gave it
// before the relay, or vorq-web itself, which runs the relay.
const commands = {
  websocketd: (server) => ["env", "PATH=/usr/bin:/bin", "websocketd", "--address=127.0.0.1", `--port=${server.port}`,
    "--binary", `--staticdir=${server.page}`, `--maxforks=${lines + 10}`, "--passenv=PATH", "--loglevel=access",
    "--sameorigin", path.join(server.bin, "vorq-door"), "-f", server.config, "--web"],
  relay: null,
};

const totalKib = (pss) => Object.values(pss).reduce((sum, p) => sum + p.kib, 0);

async function call(server) {
  const started = performance.now();
  const line = await RawLine.open(server.url, server.origin);
  await line.waitForText(MENU, 0, 180000);
  return { line, menuMs: performance.now() - started };
}

async function leave({ line }) {
  const from = line.received();
  await line.send(Buffer.from("7"));
  await line.waitForText(FAREWELL, from, 180000);
  if (!(await line.closesWithin(60000))) throw new Error("a line stayed open after the farewell");
}

async function wave(server, callers) {
  const pid = server.process.pid;
  const before = cpuTicks(pid);
  const sessions = await Promise.all(Array.from({ length: callers }, () => call(server)));
  const menus = sessions.map((s) => s.menuMs);
  const atMenu = pssByProgram(pid);
  const toMenuTicks = cpuTicks(pid) - before;
  await Promise.all(sessions.map(leave));
  await server.settled(300000);
  const ticks = cpuTicks(pid) - before;
  await sleep(pause * 1000);
  const after = pssByProgram(pid);
  return {
    callers, firstMenuP50Ms: quantile(menus, 0.5), firstMenuP90Ms: quantile(menus, 0.9), firstMenuMaxMs: Math.max(...menus),
    pssKib: totalKib(atMenu), pssPerCallerKib: totalKib(atMenu) / callers, pss: atMenu,
    serverAloneAfterKib: totalKib(after), cpuToMenuPerCallerMs: (toMenuTicks * 10) / callers, cpuPerCallerMs: (ticks * 10) / callers,
  };
}

async function main() {
  const figures = {};
  for (const name of servers) {
    const server = await WebServer.start({ lines, idle: 15 }, commands[name]);
    figures[name] = [];
    try {
      for (const callers of waves) {
        const result = await wave(server, callers);
        figures[name].push(result);
        console.log(`${name}: wave of ${callers}: first menu p50 ${result.firstMenuP50Ms.toFixed(0)} ms, p90 ` +
          `${result.firstMenuP90Ms.toFixed(0)} ms, max ${result.firstMenuMaxMs.toFixed(0)} ms; PSS at the menu ` +
          `${(result.pssKib / 1024).toFixed(1)} MiB (${result.pssPerCallerKib.toFixed(0)} KiB per caller); ` +
          `CPU per caller ${result.cpuToMenuPerCallerMs.toFixed(1)} ms to the menu, ${result.cpuPerCallerMs.toFixed(1)} ms ` +
          `in all; the server alone ${pause} s after: ${(result.serverAloneAfterKib / 1024).toFixed(1)} MiB`);
        for (const [program, { processes, kib }] of Object.entries(result.pss)) {
          console.log(`    ${program}: ${processes} processes, ${(kib / 1024).toFixed(1)} MiB, ${(kib / callers).toFixed(0)} KiB per caller`);
        }
      }
    } finally {
      await server.stop();
    }
  }
  if (jsonOut) fs.writeFileSync(path.resolve(jsonOut), JSON.stringify(figures, null, 2));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
