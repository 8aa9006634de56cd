// The Chromium caller of the whole-life test: the installed web door's page
// at the URL given, the menu, the form filled in, the line hung up.
// Usage: node life_web.js URL NUMBER
"use strict";

const { launchBrowser, Caller } = require("../web/browser");
const { Application, fillIn } = require("../web/callers");

async function main() {
  const [url, number] = process.argv.slice(2);
  const browser = await launchBrowser();
  try {
    const caller = await Caller.call(browser, url);
    await caller.waitForMenu();
    await fillIn(caller, new Application(Number(number)));
    await caller.waitForMenu();
    await caller.hangUp();
    if (caller.pageError) throw new Error(`the page failed: ${caller.pageError}`);
    console.log("web: a form filled in from Chromium");
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.log(`FAIL: web: ${error.stack || error}`);
  process.exit(1);
});
