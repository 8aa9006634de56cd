// vorq-web's own checks, without a browser: what --check accepts and the
// settings, folders and users it refuses, each with its one line.
"use strict";

const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { test, before, after } = require("node:test");
const { stageForAccount } = require("./web-server");

// vorq-web and what it checks run as nobody, from copies it can read
// wherever the checkout is (web-server.js, stageForAccount).
let root;
let staged;
let vorqWeb;

function writeConfig(name, extra) {
  const file = path.join(root, name);
  fs.writeFileSync(file, [`issue = ${staged.demo}`, `spool = ${root}/work`,
    `applications = ${root}/applications`, `vorq = ${staged.bin}/vorq`, `command = ${staged.bin}/vorq-command`, ...extra, ""]
    .join("\n"));
  fs.chmodSync(file, 0o644);
  return file;
}

// Runs vorq-web --check as a user other than root (root is refused).
function check(config, ...args) {
  const command = [vorqWeb, "-f", config, "--page", staged.page, "--door", path.join(staged.bin, "vorq-door"),
    "--relay", staged.relay, ...args, "--check"];
  const argv = process.getuid() === 0 ? ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", ...command]
    : command;
  return spawnSync(argv[0], argv.slice(1), { encoding: "utf8" });
}

before(() => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), "vorq-web-check."));
  fs.chmodSync(root, 0o755);
  staged = stageForAccount(root);
  vorqWeb = path.join(staged.bin, "vorq-web");
  for (const folder of ["work", "applications"]) {
    fs.mkdirSync(path.join(root, folder));
    if (process.getuid() === 0) fs.chownSync(path.join(root, folder), 65534, 65534);
  }
});

after(() => fs.rmSync(root, { recursive: true, force: true }));

test("a good configuration is ready, with the web settings and the options", () => {
  const cases = [
    [[], [], "ready: http://127.0.0.1:8025/, 50 lines, at most 60 launchers"],
    [["web-address = 127.0.0.2", "web-port = 9000", "lines = 7"], [], "ready: http://127.0.0.2:9000/, 7 lines, at most 17 launchers"],
    [["web-port = 9000"], ["--address", "[::1]", "--port", "9001"], "ready: http://[::1]:9001/"],
    [["web-origin = https://club.example.org,club.example.net:8443"], [], "ready: http://127.0.0.1:8025/"],
  ];
  cases.forEach(([extra, args, line], i) => {
    const result = check(writeConfig(`good-${i}.conf`, extra), ...args);
    assert.equal(result.status, 0, result.stderr);
    assert.ok(result.stdout.includes(line), result.stdout);
  });
});

test("bad settings are refused with one line each", () => {
  const cases = [
    [["web-port = 0"], [], 1, "is not between 1 and 65535"],
    [["web-port = 80a"], [], 1, "is not a number"],
    [[], ["--port", "65536"], 1, "is not between 1 and 65535"],
    [[], ["--address", "127.0.0.1;rm"], 1, "is not an address or a host name"],
    [["web-origin = evil.example/$(id)"], [], 1, "is not a list of origins"],
    [["lines = many"], [], 1, "lines must be a number from 1 to 999"],
    [["bogus = 1"], [], 1, "launcher finds the configuration"],
    [[], ["--sslcert", "/nonexistent.pem"], 2, "--sslcert and --sslkey go together"],
    [[], ["--sslcert", "/nonexistent.pem", "--sslkey", "/nonexistent.key"], 1, "cannot read the certificate"],
    [[], ["--what"], 2, "unknown argument"],
    [[], ["--relay", "/nonexistent"], 1, "the relay /nonexistent is not a program"],
  ];
  cases.forEach(([extra, args, status, words], i) => {
    const result = check(writeConfig(`bad-${i}.conf`, extra), ...args);
    assert.equal(result.status, status, `${extra} ${args}: ${result.stderr}`);
    assert.ok(result.stderr.includes(words), `${extra} ${args}: ${result.stderr}`);
  });
});

test("what websocketd or the browser would fail on is refused with the reason and the fix", () => {
  const firstFree = Number(fs.readFileSync("/proc/sys/net/ipv4/ip_unprivileged_port_start", "utf8"));
  const cases = [
    [["web-origin = https://club.example.org/"], [], "ends in a slash, which no browser sends"],
    [["web-origin = https://club.example.org/vorq"], [], "an origin is no more than scheme, host and port"],
    [["web-origin = club.example.org,https://club.example.net:99999"], [], "not between 1 and 65535"],
    [["web-origin = http://::1:8025"], [], "an IPv6 host goes in brackets"],
    [["web-address = [127.0.0.1]"], [], "brackets go around an IPv6 address only"],
    [["web-address = ::1x"], [], "is not an IPv6 address"],
  ];
  if (firstFree > 80) cases.push([["web-port = 80"], [], "lacks CAP_NET_BIND_SERVICE"]);
  cases.forEach(([extra, args, words], i) => {
    const result = check(writeConfig(`later-${i}.conf`, extra), ...args);
    assert.equal(result.status, 1, `${extra}: ${result.stderr}`);
    assert.ok(result.stderr.includes(words), `${extra}: ${result.stderr}`);
    if (!words.includes("brackets") && !words.includes("IPv6")) assert.ok(result.stderr.includes("fix:"), result.stderr);
  });
});

test("an IPv6 address is taken with brackets or without, and given to websocketd in them", () => {
  for (const [i, address] of ["::1", "[::1]"].entries()) {
    const result = check(writeConfig(`v6-${i}.conf`, [`web-address = ${address}`]));
    assert.equal(result.status, 0, result.stderr);
    assert.ok(result.stdout.includes("ready: http://[::1]:8025/"), result.stdout);
  }
});

test("a folder the account cannot enter is said to be that, never missing", () => {
  // Root's own folder, closed to others, as a checkout under /root is; the
  // check runs as nobody. Without root, a folder nobody may enter.
  const closed = path.join(root, "closed");
  fs.mkdirSync(closed);
  const page = path.join(closed, "page");
  fs.cpSync(staged.page, page, { recursive: true });
  const key = path.join(closed, "vorq.key");
  fs.writeFileSync(key, "not a key");
  fs.chmodSync(closed, process.getuid() === 0 ? 0o700 : 0o000);
  try {
    const cases = [
      [["--page", page], "the page folder: cannot read"],
      [["--sslcert", key, "--sslkey", key], "cannot read the certificate"],
    ];
    for (const [args, words] of cases) {
      const result = check(writeConfig("closed.conf", []), ...args);
      assert.equal(result.status, 1, result.stderr);
      assert.ok(result.stderr.includes(words), result.stderr);
      assert.match(result.stderr, new RegExp(`as the account \\S+: permission denied on ${closed}\\b`), result.stderr);
      assert.ok(!result.stderr.includes("lacks"), result.stderr);
    }
  } finally {
    fs.chmodSync(closed, 0o755);
  }
});

test("a page folder with anything but the page's plain files is refused", () => {
  const page = path.join(root, "page-with-more");
  fs.cpSync(staged.page, page, { recursive: true });
  fs.mkdirSync(path.join(page, "private"));
  const config = writeConfig("page.conf", []);
  const result = check(config, "--page", page);
  assert.equal(result.status, 1);
  assert.ok(result.stderr.includes("must hold plain files only"), result.stderr);
});

test("root is refused", { skip: process.getuid() !== 0 && "not root" }, () => {
  const config = writeConfig("root.conf", []);
  const refused = spawnSync(vorqWeb, ["-f", config, "--check"], { encoding: "utf8" });
  assert.equal(refused.status, 1);
  assert.ok(refused.stderr.includes("will not run as root"), refused.stderr);
});

test("installed, it finds the page and the launcher beside itself", { skip: !process.env.VORQ_INSTALLED_PREFIX && "no staged install" }, () => {
  // The staged install's vorq-web, vorq-door and page, in their places.
  const prefix = path.join(root, "installed");
  for (const part of ["sbin/vorq-web", "sbin/vorq-door", "lib/vorq/vorq-relay", "share/vorq/web"]) {
    fs.cpSync(path.join(process.env.VORQ_INSTALLED_PREFIX, part), path.join(prefix, part), { recursive: true });
  }
  fs.chmodSync(path.join(prefix), 0o755);
  const config = writeConfig("installed.conf", []);
  const command = [path.join(prefix, "sbin/vorq-web"), "-f", config, "--check"];
  const argv = process.getuid() === 0 ? ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", ...command]
    : command;
  const result = spawnSync(argv[0], argv.slice(1), { encoding: "utf8" });
  assert.equal(result.status, 0, result.stderr);
  assert.ok(result.stdout.includes(`page ${path.join(prefix, "share/vorq/web")}`), result.stdout);
  assert.ok(result.stdout.includes(`launcher ${path.join(prefix, "sbin/vorq-door")}`), result.stdout);
  assert.ok(result.stdout.includes(`relay ${path.join(prefix, "lib/vorq/vorq-relay")}`), result.stdout);
});
