// Debian's chromium, headless, driven by puppeteer-core, and the callers the
// browser tests and benchmarks put on the page: the screen read out of
// xterm.js's buffer, keys typed as a person types them.
"use strict";

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const puppeteer = require("puppeteer-core");

const ROWS = 25;
const COLUMNS = 80;

function chromiumPath() {
  return execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"], { encoding: "utf8" }).trim();
}

// A browser with a profile of its own, removed when it closes; `extra` are
// more command-line switches.
async function launchBrowser(extra = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vorq-web-chromium."));
  const args = ["--disable-dev-shm-usage", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--no-first-run", "--disable-gpu", "--font-render-hinting=none", ...extra];
  // Chromium's sandbox cannot start as root.
  if (process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(), headless: true, args, userDataDir: profile, protocolTimeout: 120000,
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      fs.rmSync(profile, { recursive: true, force: true });
    }
  };
  return browser;
}

// One caller: a page of its own on the web door.
class Caller {
  constructor(page) {
    this.page = page;
  }

  static async call(browser, url) {
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 600 });
    const caller = new Caller(page);
    page.on("pageerror", (error) => { caller.pageError = error; });
    await page.goto(url);
    return caller;
  }

  // The 25 rows the terminal shows, as text.
  async rows() {
    return this.page.evaluate(() => {
      if (!window.vorq) return [];
      const buffer = window.vorq.terminal.buffer.active;
      const rows = [];
      for (let y = 0; y < 25; y++) rows.push(buffer.getLine(buffer.viewportY + y).translateToString());
      return rows;
    });
  }

  // Every cell: its glyph, colours as the terminal holds them and blink.
  async cells() {
    return this.page.evaluate(() => {
      const buffer = window.vorq.terminal.buffer.active;
      const cell = buffer.getNullCell();
      const cells = [];
      for (let y = 0; y < 25; y++) {
        const line = buffer.getLine(buffer.viewportY + y);
        const row = [];
        for (let x = 0; x < 80; x++) {
          line.getCell(x, cell);
          const mode = (rgb, palette) => (rgb ? "rgb" : palette ? "palette" : "default");
          row.push({
            ch: cell.getChars() || " ",
            fgMode: mode(cell.isFgRGB(), cell.isFgPalette()),
            fg: cell.getFgColor(),
            bgMode: mode(cell.isBgRGB(), cell.isBgPalette()),
            bg: cell.getBgColor(),
            bold: cell.isBold() !== 0,
            blink: cell.isBlink() !== 0,
            inverse: cell.isInverse() !== 0,
          });
        }
        cells.push(row);
      }
      return cells;
    });
  }

  // Waits until the rows satisfy `test(rows)`; the screen in the error.
  async waitForRows(test, what, ms = 30000) {
    const end = Date.now() + ms;
    let rows = [];
    for (;;) {
      rows = await this.rows();
      if (rows.length === ROWS && test(rows)) return rows;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}; the screen:\n${rows.join("\n")}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  // Waits for `text` at (row, column), counted from 1.
  async waitForText(row, column, text, ms) {
    return this.waitForRows((rows) => rows[row - 1].substr(column - 1, text.length) === text,
      `"${text}" at (${row}, ${column})`, ms);
  }

  async waitForMenu(ms) {
    return this.waitForText(10, 52, "Your Choice [_]", ms);
  }

  // Types text at the terminal, which has the focus; keys by puppeteer's names.
  async type(text) {
    await this.page.keyboard.type(text);
  }

  async press(key) {
    await this.page.keyboard.press(key);
  }

  // Clicks an on-screen key by its label.
  async click(label) {
    const buttons = await this.page.$$("#keys button");
    for (const button of buttons) {
      if ((await button.evaluate((b) => b.textContent)) === label) return button.click();
    }
    throw new Error(`no on-screen key ${label}`);
  }

  async status() {
    return this.page.$eval("#status", (element) => element.textContent);
  }

  async waitForStatus(text, ms = 30000) {
    const end = Date.now() + ms;
    for (;;) {
      const shown = await this.status();
      if (shown.includes(text)) return shown;
      if (Date.now() > end) throw new Error(`timed out waiting for the line "${text}"; it says "${shown}"`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  async hangUp() {
    await this.page.close();
  }
}

module.exports = { launchBrowser, Caller, ROWS, COLUMNS };
