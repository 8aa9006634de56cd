// A throwaway vorq-web on a free loopback port, serving the built programs and
// the demo issue through the real launcher, for the browser tests and the
// benchmarks. As root it runs as a throwaway account made by vorq-door-setup,
// as the door's account would; otherwise as the user running the tests.
"use strict";

const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");

const repo = path.resolve(__dirname, "../..");
const build = process.env.VORQ_BUILD_DIR || path.join(repo, "build");
const issueFiles = ["DATA0", "DATA3", "DATA5", "DATA6", "DATA7"];

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Waits until `test()` is true, polling; throws `what` after `ms`.
async function waitFor(test, what, ms = 20000, every = 50) {
  const end = Date.now() + ms;
  for (;;) {
    if (await test()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(every);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Every process below `pid`, by the parent links in /proc.
function descendants(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue; // gone meanwhile
    }
    // The name may hold blanks and parentheses: the fields follow the last ')'.
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    const parent = Number(fields[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
  }
  const found = [];
  const queue = [pid];
  while (queue.length > 0) {
    for (const child of children.get(queue.shift()) || []) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}

// Copies what the account that runs vorq-web reads into `root` (a folder
// every account can enter): the programs (vorq-check beside vorq, which the
// door's --check runs), vorq-web, the page and the demo issue. The checkout may lie where other accounts cannot reach (a clone
// under /root, or under a 0700 folder), and the account would then be
// refused the build folder's files.
function stageForAccount(root) {
  const bin = path.join(root, "bin");
  fs.mkdirSync(bin, { mode: 0o755 });
  for (const [from, name] of [
    [path.join(build, "vorq"), "vorq"],
    [path.join(build, "vorq-check"), "vorq-check"],
    [path.join(build, "vorq-command"), "vorq-command"],
    [path.join(build, "vorq-door"), "vorq-door"],
    [path.join(repo, "web/vorq-web"), "vorq-web"],
  ]) {
    fs.copyFileSync(from, path.join(bin, name));
    fs.chmodSync(path.join(bin, name), 0o755);
  }
  // vorq-web finds the relay where the package installs it, beside bin/
  // (VORQ_RELAY: another build of it, such as one under a sanitizer).
  const lib = path.join(root, "lib/vorq");
  fs.mkdirSync(lib, { recursive: true, mode: 0o755 });
  fs.chmodSync(path.join(root, "lib"), 0o755);
  const relay = path.join(lib, "vorq-relay");
  fs.copyFileSync(process.env.VORQ_RELAY || path.join(build, "vorq-relay"), relay);
  fs.chmodSync(relay, 0o755);
  const page = path.join(root, "page");
  fs.cpSync(path.join(build, "web/page"), page, { recursive: true });
  const demo = path.join(root, "demo");
  fs.mkdirSync(demo, { mode: 0o755 });
  for (const file of issueFiles) fs.copyFileSync(path.join(repo, "demo", file), path.join(demo, file));
  for (const folder of [page, demo]) {
    fs.chmodSync(folder, 0o755);
    for (const file of fs.readdirSync(folder)) fs.chmodSync(path.join(folder, file), 0o644);
  }
  return { bin, page, demo, relay };
}

class WebServer {
  constructor() {
    this.root = null;
    this.account = null;
    this.process = null;
    this.log = "";
  }

  // Sets up the folders and the configuration, starts vorq-web and waits
  // until it serves the page. `settings` are extra door.conf lines;
  // `serverCommand(server)`, when given, is the command run instead of
  // vorq-web (a benchmark's other server), with this.port chosen.
  static async start(settings = {}, serverCommand = null) {
    const server = new WebServer();
    server.serverCommand = serverCommand;
    try {
      await server.setUp(settings);
    } catch (error) {
      await server.stop();
      throw error;
    }
    return server;
  }

  async setUp(settings) {
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), "vorq-web-test."));
    fs.chmodSync(this.root, 0o755);
    const { bin, page } = stageForAccount(this.root);
    this.page = page;
    if (process.getuid() === 0) {
      this.account = `vweb${process.pid % 100000}`;
      execFileSync(path.join(repo, "door/vorq-door-setup"),
        ["--root", this.root, "--account", this.account, "--bindir", bin, "--sbindir", bin,
          "--issue-from", path.join(repo, "demo")], { stdio: ["ignore", "ignore", "inherit"] });
      this.config = path.join(this.root, "etc/vorq/door.conf");
      this.spool = path.join(this.root, "var/spool/vorq/work");
      this.applications = path.join(this.root, "var/spool/vorq/applications");
    } else {
      const issue = path.join(this.root, "issue");
      this.spool = path.join(this.root, "work");
      this.applications = path.join(this.root, "applications");
      fs.mkdirSync(issue, { mode: 0o755 });
      fs.mkdirSync(this.spool, { mode: 0o700 });
      fs.mkdirSync(this.applications, { mode: 0o750 });
      for (const file of issueFiles) fs.copyFileSync(path.join(repo, "demo", file), path.join(issue, file));
      this.config = path.join(this.root, "door.conf");
      fs.writeFileSync(this.config, [`issue = ${issue}`, `spool = ${this.spool}`,
        `applications = ${this.applications}`, `vorq = ${bin}/vorq`, `command = ${bin}/vorq-command`, ""].join("\n"));
    }
    // Every test caller comes from 127.0.0.1: no share per address unless a test sets one.
    fs.appendFileSync(this.config, "lines-per-address = 0\n");
    const extra = Object.entries(settings).map(([name, value]) => `${name} = ${value}\n`).join("");
    fs.appendFileSync(this.config, extra);
    fs.chmodSync(this.config, 0o644);

    for (let attempt = 1; ; attempt++) {
      this.port = await freePort();
      this.url = `http://127.0.0.1:${this.port}/`;
      this.origin = `http://127.0.0.1:${this.port}`;
      this.bin = bin;
      const command = this.serverCommand ? this.serverCommand(this)
        : [path.join(bin, "vorq-web"), "-f", this.config, "--address", "127.0.0.1",
          "--port", String(this.port), "--page", this.page, "--door", path.join(bin, "vorq-door")];
      const argv = this.account
        ? ["setpriv", "--reuid", this.account, "--regid", this.account, "--init-groups", "--", ...command]
        : command;
      this.log = "";
      this.process = spawn(argv[0], argv.slice(1), { stdio: ["ignore", "pipe", "pipe"], cwd: "/" });
      this.process.stdout.on("data", (data) => { this.log += data; });
      this.process.stderr.on("data", (data) => { this.log += data; });
      this.exited = new Promise((resolve) => this.process.on("exit", (code, signal) => resolve({ code, signal })));
      let served = false;
      try {
        await waitFor(async () => {
          if (this.process.exitCode !== null) return true;
          try {
            const answer = await fetch(this.url);
            served = answer.ok;
          } catch {
            served = false;
          }
          return served;
        }, "vorq-web to serve the page", 10000, 100);
      } catch {
        // still not serving: stopped below
      }
      if (served) return;
      await this.stopServer();
      if (attempt === 3) throw new Error(`vorq-web did not start:\n${this.log}`);
    }
  }

  // The processes the server runs beside the relay itself: launchers, vorq,
  // the command interpreter.
  callerProcesses() {
    if (!this.process || this.process.exitCode !== null) return [];
    return descendants(this.process.pid);
  }

  // Waits until no caller's process is left and no working folder remains.
  async settled(ms = 20000) {
    await waitFor(() => this.callerProcesses().length === 0 && this.workingFolders().length === 0,
      "every caller's processes and working folder to go", ms);
  }

  // The callers' working folders (line-NN-XXXXXXXX); the lines' lock files stay.
  workingFolders() {
    return fs.readdirSync(this.spool).filter((name) => name.startsWith("line-"));
  }

  // The collected applications: name and bytes, in name order.
  applicationFiles() {
    return fs.readdirSync(this.applications).filter((name) => name.endsWith(".TXT")).sort()
      .map((name) => ({ name, bytes: fs.readFileSync(path.join(this.applications, name)) }));
  }

  async stopServer() {
    if (this.process && this.process.exitCode === null) {
      this.process.kill("SIGTERM");
      let timer;
      const late = new Promise((resolve) => { timer = setTimeout(() => resolve(null), 5000); });
      const ended = await Promise.race([this.exited, late]);
      clearTimeout(timer);
      if (!ended) this.process.kill("SIGKILL");
      await this.exited;
    }
    this.process = null;
  }

  async stop() {
    await this.stopServer();
    if (this.account) {
      try {
        execFileSync("userdel", [this.account], { stdio: "ignore" });
      } catch {
        // removed already, or never made
      }
      this.account = null;
    }
    if (this.root) fs.rmSync(this.root, { recursive: true, force: true });
    this.root = null;
  }
}

module.exports = { WebServer, waitFor, sleep, descendants, build, stageForAccount };
