// Debian's Chromium, headless, driven by playwright-core through the browser
// page opened from a file:// URL: what the page tests and the bench share.
import { pathToFileURL } from "node:url";

import { chromium } from "playwright-core";

export const pageUrl = pathToFileURL(process.env.OCTOVUELCO_PAGE ?? "").href;

export function launch() {
  return chromium.launch({
    executablePath: process.env.OCTOVUELCO_CHROMIUM || "chromium",
    // This machine has no network: nothing of Chromium's own may reach for one.
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// A page in a context of its own. Every request it makes and every error it
// reports (a refusal by its Content-Security-Policy among them) is recorded.
export async function openPage(browser, { query = "", locale = "es-ES", init } = {}) {
  const context = await browser.newContext({ locale, acceptDownloads: true });
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const requests = [];
  const errors = [];
  const downloads = [];
  page.on("request", (request) => requests.push(request.url()));
  page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("download", (download) => downloads.push(download));
  await page.goto(pageUrl + query);
  return { context, page, requests, errors, downloads };
}

// Waits until n files have ended, done or failed, and returns each one's
// state and message by its name.
export async function ended(page, n, timeout = 120000) {
  await page.waitForFunction(
    (count) => document.querySelectorAll("#results li[data-state=done], #results li[data-state=failed]").length === count,
    n,
    { timeout, polling: 50 },
  );
  return page.$$eval("#results li", (items) =>
    Object.fromEntries(
      items.map((li) => [
        li.querySelector(".name").textContent.split(" → ")[0],
        { state: li.dataset.state, message: li.querySelector(".message").textContent },
      ]),
    ),
  );
}

// Waits until the page has offered n downloads: each offer reaches the
// browser a moment after its file's line says it is done.
export async function offered(downloads, n, timeout = 30000) {
  for (const start = Date.now(); downloads.length < n; ) {
    if (Date.now() - start > timeout) break;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return downloads;
}
