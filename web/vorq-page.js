// The web door's page: opens an 80x25 terminal once the VGA font has loaded,
// carries the caller's keys out as binary frames and the program's bytes in,
// draws blinking cells, and says when the line has closed.
(function () {
  "use strict";

  const COLUMNS = 80;
  const ROWS = 25;
  const FONT = '16px "VoRQ VGA"';
  // The VGA blinks at about 1.9 Hz: each phase lasts 16 frames of 70 Hz.
  const BLINK_PHASE_MS = 229;

  // The VGA's sixteen text colours, keyed in ANSI order: PC colour 4 (red) is
  // ANSI 1, PC 1 (blue) ANSI 4, PC 6 (brown) ANSI 3 ("yellow").
  const theme = {
    background: "#000000",
    foreground: "#AAAAAA",
    cursor: "#AAAAAA",
    cursorAccent: "#000000",
    black: "#000000",
    red: "#AA0000",
    green: "#00AA00",
    yellow: "#AA5500",
    blue: "#0000AA",
    magenta: "#AA00AA",
    cyan: "#00AAAA",
    white: "#AAAAAA",
    brightBlack: "#555555",
    brightRed: "#FF5555",
    brightGreen: "#55FF55",
    brightYellow: "#FFFF55",
    brightBlue: "#5555FF",
    brightMagenta: "#FF55FF",
    brightCyan: "#55FFFF",
    brightWhite: "#FFFFFF",
  };
  // The renderer's nearest xterm-256 colour for each PC colour, in PC order:
  // drawn in the VGA's own colour, whichever way the colours come.
  const xterm256 = [16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231];
  const vga = ["#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"];
  const ansiOrder = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"];
  const palette = ansiOrder.concat(ansiOrder.map((name) => "bright" + name[0].toUpperCase() + name.slice(1)))
    .map((name) => theme[name]);

  theme.extendedAnsi = [];
  for (let index = 16; index < 256; index++) theme.extendedAnsi.push(paletteColour(index));

  // The bytes the on-screen keys send, as a terminal's keyboard sends them.
  const keyBytes = { enter: "\r", escape: "\x1b", backspace: "\x7f" };

  const status = document.getElementById("status");
  const again = document.getElementById("again");
  const overlay = document.getElementById("blink");
  let terminal = null;
  let socket = null;
  let lastKey = "";
  let shownSinceKey = false;
  let blinkOff = false;

  function say(text) {
    status.textContent = text;
  }

  // A colour of xterm's 256 for palette index `index`: ours for 0-15 and the
  // renderer's sixteen, the standard cube and grey ramp for the rest.
  function paletteColour(index) {
    if (index < 16) return palette[index];
    if (xterm256.includes(index)) return vga[xterm256.indexOf(index)];
    if (index >= 232) {
      const grey = 8 + 10 * (index - 232);
      return rgb((grey << 16) | (grey << 8) | grey);
    }
    const levels = [0, 95, 135, 175, 215, 255];
    const n = index - 16;
    return rgb((levels[Math.floor(n / 36)] << 16) | (levels[Math.floor(n / 6) % 6] << 8) | levels[n % 6]);
  }

  // A colour 0xRRGGBB as #RRGGBB.
  function rgb(value) {
    return "#" + value.toString(16).padStart(6, "0");
  }

  // The colour a cell's background shows (its foreground when inverse).
  function shownBackground(cell) {
    if (cell.isInverse()) {
      if (cell.isFgRGB()) return rgb(cell.getFgColor());
      if (cell.isFgPalette()) return paletteColour(cell.getFgColor());
      return theme.foreground;
    }
    if (cell.isBgRGB()) return rgb(cell.getBgColor());
    if (cell.isBgPalette()) return paletteColour(cell.getBgColor());
    return theme.background;
  }

  // xterm.js keeps SGR 5 but does not draw it. In the off phase a canvas over
  // the terminal covers each blinking cell with its background, as the VGA
  // hides a blinking glyph; in the on phase the canvas is clear.
  function drawBlink() {
    const screen = terminal.element.querySelector(".xterm-screen");
    const width = screen.offsetWidth;
    const height = screen.offsetHeight;
    if (overlay.width !== width || overlay.height !== height) {
      overlay.width = width;
      overlay.height = height;
      overlay.style.width = width + "px";
      overlay.style.height = height + "px";
    }
    const place = screen.getBoundingClientRect();
    const origin = overlay.parentElement.getBoundingClientRect();
    overlay.style.left = place.left - origin.left + "px";
    overlay.style.top = place.top - origin.top + "px";
    const context = overlay.getContext("2d");
    context.clearRect(0, 0, width, height);
    if (!blinkOff) return;
    const cellWidth = width / COLUMNS;
    const cellHeight = height / ROWS;
    const buffer = terminal.buffer.active;
    const cell = buffer.getNullCell();
    for (let y = 0; y < ROWS; y++) {
      const line = buffer.getLine(buffer.viewportY + y);
      if (!line) continue;
      for (let x = 0; x < COLUMNS; x++) {
        if (!line.getCell(x, cell) || !cell.isBlink()) continue;
        context.fillStyle = shownBackground(cell);
        context.fillRect(x * cellWidth, y * cellHeight, cellWidth, cellHeight);
      }
    }
  }

  function send(text, binary) {
    if (!socket || socket.readyState !== WebSocket.OPEN) return;
    // Always a binary frame: the keys are bytes, not text.
    const bytes = binary ? Uint8Array.from(text, (c) => c.charCodeAt(0) & 255) : new TextEncoder().encode(text);
    if (bytes.length === 0) return;
    lastKey = text;
    shownSinceKey = false;
    socket.send(bytes);
  }

  function connect() {
    const scheme = location.protocol === "https:" ? "wss:" : "ws:";
    const url = `${scheme}//${location.host}/`;
    let shown = false;
    lastKey = "";
    again.hidden = true;
    say("Calling\u2026");
    terminal.reset();
    terminal.options.disableStdin = false;
    socket = new WebSocket(url);
    socket.binaryType = "arraybuffer";
    socket.onopen = () => {
      say("Connected.");
      terminal.focus();
    };
    socket.onmessage = (event) => {
      shown = true;
      shownSinceKey = true;
      terminal.write(typeof event.data === "string" ? event.data : new Uint8Array(event.data));
    };
    socket.onclose = (event) => {
      socket = null;
      terminal.options.disableStdin = true;
      // A server whose lines are all taken says so in the close (1013, "try
      // again later"); its busy screen is drawn from the reason when no screen
      // came before it.
      if (event.code === 1013 && !shown && event.reason) {
        terminal.write("\x1b[0m\x1b[2J\x1b[H\r\n " + event.reason + "\r\n");
      }
      // The launcher's end closes the line alike whatever the caller did. Key 7
      // answered by a screen (the farewell) and then the close is a goodbye.
      if (lastKey === "7" && shownSinceKey) {
        say("Goodbye. The connection is closed.");
      } else {
        say("The line was dropped.");
        again.hidden = false;
      }
    };
  }

  async function start() {
    try {
      await document.fonts.load(FONT);
    } catch (error) {
      // Drawn anyway, in a fallback font whose cells may be the wrong width.
    }
    if (!document.fonts.check(FONT)) say("The VGA font did not load: the screen may look wrong.");
    terminal = new Terminal({
      cols: COLUMNS,
      rows: ROWS,
      scrollback: 0,
      theme: theme,
      fontFamily: '"VoRQ VGA"',
      fontSize: 16,
      lineHeight: 1,
      letterSpacing: 0,
      fontWeight: "normal",
      fontWeightBold: "normal",
      drawBoldTextInBrightColors: true,
      customGlyphs: false,
      minimumContrastRatio: 1,
      cursorBlink: true,
      cursorStyle: "underline",
      cursorInactiveStyle: "underline",
      allowProposedApi: false,
    });
    terminal.open(document.getElementById("terminal"));
    terminal.onData((data) => send(data, false));
    terminal.onBinary((data) => send(data, true));
    terminal.onRender(drawBlink);
    setInterval(() => {
      blinkOff = !blinkOff;
      drawBlink();
    }, BLINK_PHASE_MS);
    for (const button of document.querySelectorAll("#keys button")) {
      button.addEventListener("click", () => {
        const key = button.dataset.key;
        send(keyBytes[key] || key, false);
        terminal.focus();
      });
    }
    again.addEventListener("click", connect);
    // For whoever looks at the page from its console or a test driver.
    window.vorq = { terminal: terminal };
    connect();
  }

  start();
})();
