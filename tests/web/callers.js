// What a caller does on the page, screen by screen: read a newsletter to its
// end, fill in the form, leave. Each step waits for the screen it needs.
"use strict";

const fs = require("node:fs");
const path = require("node:path");

const CREDIT = "VoRQ Application Forms (C) 1991 by the VoRQ Council";
const PRESS = "Press [ENTER] When Ready";

const QUESTIONS = [
  [12, 2, "Are you a Hacker? [Y/N] "],
  [14, 2, "Are you a Phreaker? [Y/N] "],
  [16, 2, "Are you a Pirate? [Y/N] "],
  [18, 2, "Are you an Anarchist? [Y/N] "],
  [20, 2, "Are you a happy? [Y/N] "],
  [22, 2, "Are you related to Ilsa? [Y/N] "],
  [12, 40, "Are you in the Navy? [Y/N] "],
  [14, 40, "Do you know Marit Lascomb? [Y/N] "],
];

// The answers one caller types, and the file they make.
class Application {
  constructor(number) {
    const four = String(number).padStart(4, "0");
    this.handle = `Web${four}`;
    this.name = `Browser Member ${number}`;
    this.phone = `555-${four}`;
    this.age = String(18 + (number % 70)).padStart(2, "0");
    this.references = [`Ref A${number}`, `Ref B${number}`, `Ref C${number}`];
    // Hacker, Phreaker, Pirate and Anarchist are kept; the last four are not.
    this.keptKeys = number % 2 ? "YnNy" : "NyYn";
    this.otherKeys = "YNYN";
  }

  fileBytes() {
    const lines = [this.handle, this.name, this.phone, this.age, ...this.references, ...this.keptKeys, "", CREDIT];
    return Buffer.from(lines.map((line) => line + "\r\n").join(""), "latin1");
  }
}

// The page count a newsletter's header gives (its fourth line).
function pageCount(demo, name) {
  const header = fs.readFileSync(path.join(demo, name), "latin1").split("\r\n");
  return Math.floor(Number(header[3]));
}

// From the menu: key 4 and every answer, typed at the keyboard (the yes/no
// answers on the on-screen keys where `onScreenKeys`), back at the menu.
// `stopAfter` ends the walk after that many answers, the form still open.
async function fillIn(caller, application, { onScreenKeys = false, stopAfter = Infinity } = {}) {
  await caller.type("4");
  const lines = [
    [2, 1, " Handle [\u00bf? ", application.handle],
    [3, 1, " Name   [\u00bf? ", application.name],
    [5, 1, " Phone [\u00bf? ", application.phone],
  ];
  let answered = 0;
  for (const [row, column, prompt, text] of lines) {
    await caller.waitForText(row, column, prompt);
    if (answered++ === stopAfter) return;
    await caller.type(text);
    await caller.press("Enter");
  }
  await caller.waitForText(5, 40, "Age [");
  if (answered++ === stopAfter) return;
  await caller.type(application.age);
  for (let i = 0; i < 3; i++) {
    await caller.waitForText(8 + i, 4, `${i + 1} [\u00bf? `);
    if (answered++ === stopAfter) return;
    await caller.type(application.references[i]);
    await caller.press("Enter");
  }
  const keys = application.keptKeys + application.otherKeys;
  for (let i = 0; i < QUESTIONS.length; i++) {
    const [row, column, question] = QUESTIONS[i];
    await caller.waitForText(row, column, question);
    if (answered++ === stopAfter) return;
    if (onScreenKeys && "YN".includes(keys[i])) await caller.click(keys[i]);
    else await caller.type(keys[i]);
  }
  await caller.waitForMenu();
}

// Waits until the rows stop changing (nothing new for `quiet` ms) and returns them.
async function settledRows(caller, quiet = 300) {
  let rows = await caller.rows();
  let since = Date.now();
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    const now = await caller.rows();
    if (now.join("\n") !== rows.join("\n")) {
      rows = now;
      since = Date.now();
    } else if (Date.now() - since >= quiet) {
      return rows;
    }
  }
}

// From the menu: a newsletter's key, Enter at every page until the menu is
// back. Returns the pages seen, each as its rows.
async function readNewsletter(caller, key) {
  await caller.type(key);
  await caller.waitForRows((r) => r[9].substr(51, 15) !== "Your Choice [_]", "the key to be taken");
  const pages = [];
  for (;;) {
    const rows = await caller.waitForRows(
      (r) => r[22].substr(9, PRESS.length) === PRESS || r[9].substr(51, 15) === "Your Choice [_]",
      "a page or the menu");
    if (rows[22].substr(9, PRESS.length) !== PRESS) return pages;
    const page = await settledRows(caller);
    if (page[22].substr(9, PRESS.length) !== PRESS) continue;
    pages.push(page);
    await caller.press("Enter");
    // The next screen: a page with other lines, or the menu.
    await caller.waitForRows((r) => r.join("\n") !== page.join("\n"), "the page to turn");
  }
}

module.exports = { Application, fillIn, readNewsletter, pageCount, settledRows, CREDIT, QUESTIONS };
