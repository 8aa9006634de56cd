// The screens the browser tests expect, cell for cell: vorq-check draws the
// menu with the program's own code; its xterm-256 colours and the colours
// xterm.js holds are both brought back to the PC's sixteen.
"use strict";

const { execFileSync } = require("node:child_process");
const path = require("node:path");

// The VGA palette by PC index, and the xterm-256 colour the renderer takes for each.
const vga = ["000000", "0000AA", "00AA00", "00AAAA", "AA0000", "AA00AA", "AA5500", "AAAAAA",
  "555555", "5555FF", "55FF55", "55FFFF", "FF5555", "FF55FF", "FFFF55", "FFFFFF"].map((hex) => parseInt(hex, 16));
const xterm256 = [16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231];
// ANSI colour n is PC colour ansiToPc[n].
const ansiToPc = [0, 4, 2, 6, 1, 5, 3, 7];

function fromPalette(index) {
  if (index < 8) return ansiToPc[index];
  if (index < 16) return ansiToPc[index - 8] + 8;
  const pc = xterm256.indexOf(index);
  return pc >= 0 ? pc : null;
}

// The PC colour of a colour as xterm.js holds it (mode, value); null when it
// is none of the sixteen. `bold` brightens a basic foreground, as the page draws it.
function pcColour(mode, value, { foreground, bold }) {
  if (mode === "rgb") {
    const pc = vga.indexOf(value);
    return pc >= 0 ? pc : null;
  }
  if (mode === "palette") {
    const pc = fromPalette(value);
    return foreground && bold && value < 8 && pc !== null ? pc + 8 : pc;
  }
  return foreground ? 7 : 0; // the theme's own: light grey on black
}

// A cell as the PC shows it: glyph, foreground, background, blink.
function shownCell(cell) {
  return {
    ch: cell.ch,
    fg: pcColour(cell.inverse ? cell.bgMode : cell.fgMode, cell.inverse ? cell.bg : cell.fg,
      { foreground: !cell.inverse, bold: cell.bold }),
    bg: pcColour(cell.inverse ? cell.fgMode : cell.bgMode, cell.inverse ? cell.fg : cell.bg,
      { foreground: cell.inverse, bold: cell.bold }),
    blink: cell.blink,
  };
}

// Reads the renderer's output for 25 rows of 80 cells (rows end in SGR 0 and
// a newline): SGR 0, 5, 25 and 38;5 / 48;5 colours.
function parseRendered(text) {
  const screen = [];
  let fg = 7;
  let bg = 0;
  let blink = false;
  for (const line of text.split("\n").slice(0, 25)) {
    const row = [];
    const pattern = /\x1b\[([0-9;]*)m|([^\x1b])/gu;
    for (const match of line.matchAll(pattern)) {
      if (match[2] !== undefined) {
        row.push({ ch: match[2], fg, bg, blink });
        continue;
      }
      const codes = match[1] === "" ? [0] : match[1].split(";").map(Number);
      for (let i = 0; i < codes.length; i++) {
        const code = codes[i];
        if (code === 0) [fg, bg, blink] = [7, 0, false];
        else if (code === 5) blink = true;
        else if (code === 25) blink = false;
        else if ((code === 38 || code === 48) && codes[i + 1] === 5) {
          const pc = fromPalette(codes[i + 2]);
          if (code === 38) fg = pc;
          else bg = pc;
          i += 2;
        }
      }
    }
    screen.push(row);
  }
  return screen;
}

// The menu's own texts, as the terminal end-to-end tests expect them
// (tests/e2e/ExpectedScreen.cpp): row, column, text, PC foreground, blink.
const menuTexts = [
  [2, 59, "Release No. 1", 8, false],
  [4, 66, "10/10/91", 8, false],
  [12, 56, "Words of the President", 9, false],
  [13, 56, "WareZ Update", 9, false],
  [14, 56, "Local R0d3nt Update", 9, false],
  [15, 56, "[VoRQ] Application Forms", 9, false],
  [10, 52, "Your Choice [", 12, false],
  [10, 66, "]", 12, false],
  [10, 65, "_", 14, true],
];

// Where `shown` differs from the menu's own texts, each glyph on black.
function menuTextDifferences(shown) {
  const found = [];
  for (const [row, column, text, fg, blink] of menuTexts) {
    [...text].forEach((ch, i) => {
      const got = shown[row - 1][column - 1 + i];
      if (got.ch !== ch || got.fg !== fg || got.bg !== 0 || got.blink !== blink) {
        found.push(`(${row}, ${column + i}): ${JSON.stringify(got)}, expected "${ch}" in ${fg} on 0${blink ? ", blinking" : ""}`);
      }
    });
  }
  return found;
}

// The menu over the demo's title screen, as vorq-check draws it.
function expectedMenu(build, demo) {
  const text = execFileSync(path.join(build, "vorq-check"), ["--menu"], {
    cwd: demo, encoding: "utf8", env: { PATH: "/usr/bin:/bin", TERM: "xterm-256color" },
  });
  return parseRendered(text);
}

// The cells that differ between two screens of shown cells, as lines of text.
function differences(expected, got, limit = 12) {
  const found = [];
  for (let y = 0; y < 25; y++) {
    for (let x = 0; x < 80; x++) {
      const want = expected[y] && expected[y][x];
      const have = got[y] && got[y][x];
      // A blank shows its background alone: its foreground and blink cannot be seen.
      const blank = want && have && want.ch === " " && have.ch === " ";
      const same = want && have && want.ch === have.ch && want.bg === have.bg &&
        (blank || (want.fg === have.fg && want.blink === have.blink));
      if (!same && found.length < limit) found.push(`(${y + 1}, ${x + 1}): ${JSON.stringify(have)}, expected ${JSON.stringify(want)}`);
    }
  }
  return found;
}

module.exports = { expectedMenu, menuTextDifferences, shownCell, parseRendered, differences, pcColour };
