// The browser page in each engine, behind one small API that the page tests
// and the bench use instead of any driver's own objects:
//
//   engines()              the engines to run: OCTOVUELCO_ENGINES (a comma list of
//                          chromium, firefox, webkit), else those installed
//   pageUrl                the page, OCTOVUELCO_PAGE, as a file:// URL
//   temporaryFolder(prefix), removeFolder(path)
//                          a folder that goes however this process ends
//   await launch(engine)   one browser, shared by a test file:
//     .name, .version      "chromium", "Chromium 156.0..." (WebKit's once a
//                          session has opened)
//     .processes()         the PIDs of every process it runs now (for a bench)
//     await .open({ query, locale, init })
//                          a session: the page (from file://, with ?query) in a
//                          fresh context of its own, in locale (default es-ES),
//                          with init (a script's text, or a function) run before
//                          the page's own script
//     await .close()       closes its sessions, ends every process it
//                          started (by PID) and removes its folder
//   a session:
//     .url                 the page as it was opened, without the query (in
//                          WebKit a copy of it: below)
//     await .choose(paths, selector = "#files")
//                          sets the files of the page's file input, as its
//                          picker would; the page sees a change
//     await .drop(paths, selector = "#drop")
//                          drops the files on the element: dragenter, dragover
//                          and drop carrying them, as the page's listeners get
//                          a drop from a file manager (no driver drags from
//                          outside the browser)
//     await .click(selector)
//     await .evaluate(fn, arg)
//                          fn(arg) in the page, awaited; arg and the result as
//                          JSON (a DOM node comes back as {}); a throw in the
//                          page throws here
//     await .waitFor(fn, arg, timeout = 30000)
//                          evaluates fn(arg) until it is truthy, and returns it
//     await .text(selector), .attribute(selector, name), .count(selector)
//     await .ended(n, timeout = 120000)
//                          waits until n rows are done or failed; each row's
//                          { state, message } by its file's name
//     await .downloads(n, timeout = 30000)
//                          waits until n files have reached the session's own
//                          download folder, whole; returns [{ name, path }] in
//                          their order of arrival (fewer if the time ran out)
//     .errors, .requests   what the page reported as an error, and the URLs it
//                          asked for; whole once close() has returned
//     await .close()       closes the session and removes its folder and files
//
// Chromium is Debian's, through playwright-core; Firefox ESR is Debian's,
// through puppeteer-core over WebDriver BiDi; WebKitGTK is Debian's
// MiniBrowser, through WebKitWebDriver's plain W3C WebDriver, under an X
// server of its own (Xvfb), one driver and browser process a session. Nothing
// may reach for a network: each engine runs with what stops its background
// requests. If this process dies first (a test runner's timeout, a signal),
// a reaper ends what it started and removes its folders.
//
// Where an engine cannot tell: WebKit's driver gives no console and no
// network log, and has no script to run before the page's. There the page is
// opened as a copy with a script put before its Content-Security-Policy
// (which then does not apply to it): init, and a watch that records
// console.error, uncaught errors, unhandled rejections and refusals by the
// policy. In every engine the page's resource timing is read at close, and a
// refusal by the policy is recorded from the page, since not every driver
// reports one.
import { spawn } from "node:child_process";
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  renameSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { delimiter, extname, join } from "node:path";
import { pathToFileURL } from "node:url";

export const pageUrl = pathToFileURL(process.env.OCTOVUELCO_PAGE ?? "").href;

const allEngines = ["chromium", "firefox", "webkit"];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// What is awaited for at most ms, without keeping this process alive.
const atMost = (ms, promise) => Promise.race([promise, new Promise((resolve) => setTimeout(resolve, ms).unref())]);

function which(name) {
  if (name.includes("/")) return existsSync(name) ? name : null;
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    if (dir && existsSync(join(dir, name))) return join(dir, name);
  }
  return null;
}

// Debian keeps MiniBrowser beside WebKit's libraries, by architecture.
function miniBrowser() {
  if (process.env.OCTOVUELCO_MINIBROWSER) return which(process.env.OCTOVUELCO_MINIBROWSER);
  for (const lib of ["/usr/lib", "/usr/libexec"]) {
    let dirs = [];
    try {
      dirs = readdirSync(lib);
    } catch {
      continue;
    }
    for (const arch of ["", ...dirs]) {
      for (const webkit of ["webkit2gtk-4.1", "webkit2gtk-4.0", "webkitgtk-6.0"]) {
        const path = join(lib, arch, webkit, "MiniBrowser");
        if (existsSync(path)) return path;
      }
    }
  }
  return null;
}

const programs = {
  chromium: () => which(process.env.OCTOVUELCO_CHROMIUM || "chromium"),
  firefox: () => which(process.env.OCTOVUELCO_FIREFOX || "firefox-esr") ?? which("firefox"),
  webkit: () => which(process.env.OCTOVUELCO_WEBKIT_DRIVER || "WebKitWebDriver") && which("Xvfb") && miniBrowser(),
};

export function engines() {
  const asked = process.env.OCTOVUELCO_ENGINES;
  if (asked) {
    const names = asked.split(",").map((s) => s.trim()).filter(Boolean);
    for (const name of names) if (!allEngines.includes(name)) throw new Error(`unknown engine ${name}`);
    return names;
  }
  return allEngines.filter((name) => programs[name]());
}

// --- Processes ---------------------------------------------------------------

function stat(pid) {
  try {
    const s = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = s.slice(s.lastIndexOf(")") + 2).split(" ");
    return { ppid: Number(fields[1]), pgid: Number(fields[2]) };
  } catch {
    return null;
  }
}

function allProcesses() {
  const all = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const s = stat(entry);
    if (s) all.push({ pid: Number(entry), ...s });
  }
  return all;
}

// The processes below the given ones, and those.
function tree(roots) {
  const all = allProcesses();
  const found = new Set(roots.filter((pid) => all.some((p) => p.pid === pid)));
  for (let grew = true; grew; ) {
    grew = false;
    for (const p of all) {
      if (!found.has(p.pid) && found.has(p.ppid)) {
        found.add(p.pid);
        grew = true;
      }
    }
  }
  return [...found];
}

const children = () => new Set(allProcesses().filter((p) => p.ppid === process.pid).map((p) => p.pid));

// If this process dies before it has ended what it started (a test runner's
// timeout, a signal), a reaper does: a process of its own, told over a pipe
// which process groups and folders are this process's now; when the pipe
// closes, it ends those groups (TERM, then KILL) and removes those folders.
const reaperScript = `
const held = { target: new Set(), folder: new Set() };
let text = "";
process.stdin.on("data", (chunk) => {
  text += chunk;
  for (let i; (i = text.indexOf("\\n")) >= 0; text = text.slice(i + 1)) {
    const { kind, value, add } = JSON.parse(text.slice(0, i));
    held[kind][add ? "add" : "delete"](value);
  }
});
process.stdin.on("end", () => {
  const send = (name) => held.target.forEach((t) => { try { process.kill(t, name); } catch {} });
  send("SIGTERM");
  setTimeout(() => {
    send("SIGKILL");
    for (const f of held.folder) require("node:fs").rmSync(f, { recursive: true, force: true });
  }, held.target.size ? 2000 : 0);
});`;
let reaper;
function reap(kind, value, add = true) {
  if (!reaper) {
    reaper = spawn(process.execPath, ["-e", reaperScript], { stdio: ["pipe", "ignore", "ignore"], detached: true });
    reaper.unref();
    reaper.stdin.unref();
  }
  reaper.stdin.write(`${JSON.stringify({ kind, value, add })}\n`);
}

// A temporary folder that goes however this process ends.
export function temporaryFolder(prefix) {
  const path = mkdtempSync(join(tmpdir(), prefix));
  reap("folder", path);
  return path;
}
export function removeFolder(path) {
  rmSync(path, { recursive: true, force: true });
  reap("folder", path, false);
}

// Each engine's processes: those this process started while launching it or
// one of its sessions (the drivers start them in process groups of their
// own). end() ends them, by their groups' ids.
class Processes {
  constructor() {
    this.own = stat(process.pid).pgid;
    this.roots = [];
    this.targets = [];
  }
  // What started since before (a set of this process's children): their
  // targets, for end().
  add(before) {
    const added = [];
    for (const pid of children()) {
      if (before.has(pid) || pid === reaper?.pid || this.roots.includes(pid)) continue;
      // A root in this process's own group is ended alone, never the group.
      const target = stat(pid)?.pgid === pid && pid !== this.own ? -pid : pid;
      this.roots.push(pid);
      this.targets.push(target);
      added.push(target);
      reap("target", target);
    }
    return added;
  }
  pids() {
    return tree(this.roots);
  }
  async end(targets = [...this.targets]) {
    const alive = () => targets.filter((t) => stat(Math.abs(t)) !== null);
    for (const t of alive()) signal(t, "SIGTERM");
    for (const start = Date.now(); alive().length && Date.now() - start < 3000; ) await sleep(50);
    for (const t of alive()) signal(t, "SIGKILL");
    for (const start = Date.now(); alive().length && Date.now() - start < 3000; ) await sleep(50);
    for (const t of targets) {
      reap("target", t, false);
      const i = this.targets.indexOf(t);
      if (i < 0) continue;
      this.roots.splice(i, 1);
      this.targets.splice(i, 1);
    }
  }
}

function signal(target, name) {
  try {
    process.kill(target, name);
  } catch {
    // Gone already.
  }
}

// Launches, and sessions' starts, are one at a time, so that each engine
// knows its own processes.
let starting = Promise.resolve();
function exclusive(f) {
  const run = starting.then(f);
  starting = run.catch(() => {});
  return run;
}

export function launch(engine) {
  const backend = backends[engine];
  if (!backend) throw new Error(`unknown engine ${engine}`);
  return exclusive(async () => {
    const dir = temporaryFolder(`octovuelco-${engine}-`);
    const processes = new Processes();
    const before = children();
    try {
      const opened = await backend(dir);
      processes.add(before);
      return new Engine(engine, dir, opened, processes);
    } catch (error) {
      processes.add(before);
      await processes.end();
      removeFolder(dir);
      throw error;
    }
  });
}

class Engine {
  constructor(name, dir, backend, processes) {
    this.name = name;
    this.dir = dir;
    this.backend = backend;
    this.processes_ = processes;
    this.sessions = new Set();
    this.count = 0;
  }
  get version() {
    return this.backend.version;
  }
  processes() {
    return this.processes_.pids();
  }
  async open({ query = "", locale = "es-ES", init } = {}) {
    const dir = join(this.dir, `session-${++this.count}`);
    const folder = join(dir, "downloads");
    mkdirSync(folder, { recursive: true });
    const initText = init === undefined ? "" : typeof init === "function" ? `(${init})();` : String(init);
    const session = new Session(this, dir, folder);
    this.sessions.add(session);
    try {
      session.page = await exclusive(async () => {
        const before = children();
        try {
          return await this.backend.open({ dir, folder, locale, init: initText, query, session });
        } finally {
          session.started = this.processes_.add(before);
        }
      });
    } catch (error) {
      await session.close().catch(() => {});
      throw error;
    }
    return session;
  }
  async close() {
    for (const session of this.sessions) await session.close().catch(() => {});
    try {
      await atMost(10000, this.backend.close());
    } finally {
      await this.processes_.end();
      removeFolder(this.dir);
    }
  }
}

// --- What the page is watched with ---------------------------------------

// In the page, before its own script: what it reports, kept where close()
// reads it. `all` adds console.error, uncaught errors and unhandled
// rejections, for an engine whose driver does not report them.
function watch(all) {
  return `(() => {
  const errors = [];
  Object.defineProperty(window, "__octovuelcoErrors", { value: errors });
  document.addEventListener("securitypolicyviolation", (e) =>
    errors.push("refused by the Content-Security-Policy: " + e.violatedDirective + " " + e.blockedURI));
  if (!${all}) return;
  const error = console.error;
  console.error = function (...args) {
    errors.push(args.map(String).join(" "));
    return error.apply(this, args);
  };
  addEventListener("error", (e) =>
    errors.push(e.target === window ? String(e.error?.message ?? e.message) : "could not load " + (e.target.src || e.target.href)), true);
  addEventListener("unhandledrejection", (e) => errors.push("unhandled rejection: " + (e.reason?.message ?? e.reason)));
})();`;
}

// --- A session, the same in every engine ------------------------------------

class Session {
  constructor(engine, dir, folder) {
    this.engine = engine;
    this.dir = dir;
    this.folder = folder;
    this.url = pageUrl;
    this.errors = [];
    this.requests = [];
    this.arrived = new Map();
    this.sizes = new Map();
    this.closed = false;
  }
  choose(paths, selector = "#files") {
    return this.page.setFiles(selector, [paths].flat());
  }
  async drop(paths, selector = "#drop") {
    // The files go through a file input of the test's own (no engine lets a
    // driver make a File from a path otherwise), then into a drop's data.
    const id = "octovuelco-test-drop";
    await this.evaluate((id) => {
      const input = Object.assign(document.createElement("input"), { type: "file", multiple: true, id, hidden: true });
      document.body.append(input);
    }, id);
    await this.page.setFiles(`#${id}`, [paths].flat());
    const dropped = await this.evaluate(
      ([id, selector]) => {
        const input = document.getElementById(id);
        const data = new DataTransfer();
        for (const file of input.files) data.items.add(file);
        input.remove();
        const target = document.querySelector(selector);
        for (const type of ["dragenter", "dragover", "drop"]) {
          target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
        }
        return data.files.length;
      },
      [id, selector],
    );
    if (dropped !== [paths].flat().length) throw new Error(`dropped ${dropped} files of ${[paths].flat().length}`);
  }
  click(selector) {
    return this.page.click(selector);
  }
  // The result, or what was thrown, crosses as JSON in every engine: a driver
  // of one would hang on what it cannot carry (a DOM node), another would
  // carry it its own way.
  async evaluate(fn, arg) {
    const json = new Function(`return async (arg) => {
      try {
        const value = await (${fn})(arg);
        return JSON.stringify(value === undefined ? {} : { value });
      } catch (error) {
        return JSON.stringify({ thrown: String(error?.message ?? error) });
      }
    };`)();
    const { value, thrown } = JSON.parse(await this.page.evaluate(json, arg));
    if (thrown !== undefined) throw new Error(`the page threw, in ${this.engine.name}: ${thrown}`);
    return value;
  }
  async waitFor(fn, arg, timeout = 30000) {
    const start = Date.now();
    for (;;) {
      const value = await this.evaluate(fn, arg);
      if (value) return value;
      if (Date.now() - start > timeout) throw new Error(`waited ${timeout} ms in ${this.engine.name} for ${fn}`);
      await sleep(50);
    }
  }
  text(selector) {
    return this.evaluate((s) => document.querySelector(s)?.textContent ?? null, selector);
  }
  attribute(selector, name) {
    return this.evaluate(([s, n]) => document.querySelector(s)?.getAttribute(n) ?? null, [selector, name]);
  }
  count(selector) {
    return this.evaluate((s) => document.querySelectorAll(s).length, selector);
  }
  async ended(n, timeout = 120000) {
    await this.waitFor(
      (count) => document.querySelectorAll("#results li[data-state=done], #results li[data-state=failed]").length === count,
      n,
      timeout,
    );
    return this.evaluate(() =>
      Object.fromEntries(
        [...document.querySelectorAll("#results li")].map((li) => [
          li.querySelector(".name").textContent.split(" → ")[0],
          { state: li.dataset.state, message: li.querySelector(".message").textContent },
        ]),
      ),
    );
  }
  async downloads(n, timeout = 30000) {
    for (const start = Date.now(); ; await sleep(50)) {
      this.look();
      if (this.arrived.size >= n || Date.now() - start > timeout) break;
    }
    return [...this.arrived.values()];
  }
  // A file has arrived once it is under its own name (no .part beside it),
  // no process of the browser holds it open, and its size and time stayed
  // the same since the last look.
  look() {
    const names = readdirSync(this.folder);
    const open = openFiles(this.engine.processes(), this.folder);
    for (const name of names) {
      const path = join(this.folder, name);
      if (this.arrived.has(name) || name.startsWith(".") || /\.(part|download|crdownload)$/.test(name)) continue;
      if (names.includes(`${name}.part`) || open.has(path)) continue;
      if (this.page.finished && !this.page.finished(path)) continue;
      const s = statSync(path);
      const now = `${s.size} ${s.mtimeMs}`;
      if (this.sizes.get(name) === now) this.arrived.set(name, { name, path });
      else this.sizes.set(name, now);
    }
  }
  async close() {
    if (this.closed) return;
    this.closed = true;
    try {
      if (this.page) {
        try {
          const seen = await this.page.evaluate(() => ({
            errors: window.__octovuelcoErrors ?? ["the page's watch was not installed"],
            resources: performance.getEntriesByType("resource").map((e) => e.name),
          }));
          this.errors.push(...seen.errors);
          for (const url of seen.resources) if (!this.requests.includes(url)) this.requests.push(url);
        } catch (error) {
          this.errors.push(`the page could not be read at its close: ${error.message}`);
        }
        await this.page.close();
      }
      // What the engine started for this session alone ends with it.
      if (this.started?.length) await this.engine.processes_.end(this.started);
    } finally {
      this.engine.sessions.delete(this);
      rmSync(this.dir, { recursive: true, force: true });
    }
  }
}

// The files in folder that any of pids holds open.
function openFiles(pids, folder) {
  const open = new Set();
  for (const pid of pids) {
    let fds = [];
    try {
      fds = readdirSync(`/proc/${pid}/fd`);
    } catch {
      continue;
    }
    for (const fd of fds) {
      try {
        const target = readlinkSync(`/proc/${pid}/fd/${fd}`);
        if (target.startsWith(folder + "/")) open.add(target);
      } catch {
        // Closed meanwhile.
      }
    }
  }
  return open;
}

// A name in folder that is not taken: "NAME (1).hex" after "NAME.hex", as
// Chromium names a second download.
function freeName(folder, name) {
  const ext = extname(name);
  const stem = name.slice(0, name.length - ext.length);
  let candidate = name;
  for (let i = 1; existsSync(join(folder, candidate)); i++) candidate = `${stem} (${i})${ext}`;
  return candidate;
}

// --- Chromium: playwright-core ---------------------------------------------

async function chromium(dir) {
  const { chromium: type } = await import("playwright-core");
  const downloads = join(dir, "downloads");
  const browser = await type.launch({
    executablePath: programs.chromium() ?? "chromium",
    downloadsPath: downloads,
    // Chromium's sandbox, except for root, whom it refuses.
    chromiumSandbox: process.getuid?.() !== 0,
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
  return {
    version: `Chromium ${browser.version()}`,
    async open({ folder, locale, init, query, session }) {
      const context = await browser.newContext({ locale, acceptDownloads: true });
      await context.addInitScript(watch(false) + init);
      const page = await context.newPage();
      page.on("request", (request) => session.requests.push(request.url()));
      page.on("console", (message) => message.type() === "error" && session.errors.push(message.text()));
      page.on("pageerror", (error) => session.errors.push(error.message));
      // Playwright keeps each download in a folder of its own: once whole,
      // it moves to the session's, under the name the page gave it.
      const moves = [];
      page.on("download", (download) =>
        moves.push(
          download.path().then(
            (from) => {
              const to = join(folder, freeName(folder, download.suggestedFilename()));
              try {
                renameSync(from, to);
              } catch {
                copyFileSync(from, `${to}.part`);
                renameSync(`${to}.part`, to);
              }
            },
            (error) => session.errors.push(`the download of ${download.suggestedFilename()} failed: ${error.message}`),
          ),
        ),
      );
      await page.goto(pageUrl + query);
      return {
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        setFiles: (selector, paths) => page.setInputFiles(selector, paths),
        click: (selector) => page.click(selector),
        close: async () => {
          await atMost(10000, Promise.all(moves));
          await context.close();
        },
      };
    },
    close: () => browser.close(),
  };
}

// --- Firefox ESR: puppeteer-core over WebDriver BiDi -------------------------

// Over puppeteer's own (which already point its services at nowhere): no
// update, telemetry, captive portal, connectivity or region check, no
// prefetch, no plugins to fetch, no remote settings.
const firefoxPrefs = {
  "app.normandy.enabled": false,
  "app.update.auto": false,
  "app.update.enabled": false,
  "browser.discovery.enabled": false,
  "browser.ping-centre.telemetry": false,
  "browser.region.network.url": "",
  "browser.region.update.enabled": false,
  "browser.safebrowsing.provider.google4.updateURL": "",
  "browser.safebrowsing.provider.mozilla.updateURL": "",
  "datareporting.healthreport.uploadEnabled": false,
  "datareporting.policy.dataSubmissionEnabled": false,
  "extensions.getAddons.cache.enabled": false,
  "media.gmp-manager.url": "",
  "media.gmp-gmpopenh264.enabled": false,
  "network.captive-portal-service.enabled": false,
  "network.connectivity-service.enabled": false,
  "network.dns.disablePrefetch": true,
  "network.http.speculative-parallel-limit": 0,
  "network.prefetch-next": false,
  "toolkit.telemetry.enabled": false,
  "toolkit.telemetry.server": "",
  "toolkit.telemetry.unified": false,
};

async function firefox(dir) {
  const { default: puppeteer } = await import("puppeteer-core");
  const home = join(dir, "home");
  mkdirSync(home);
  const browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: programs.firefox() ?? "firefox-esr",
    headless: true,
    // A fresh profile in the engine's folder, and a home of its own for
    // whatever Firefox keeps beside its profile.
    userDataDir: join(dir, "profile"),
    extraPrefsFirefox: firefoxPrefs,
    env: { ...process.env, HOME: home, MOZ_CRASHREPORTER_DISABLE: "1" },
    handleSIGINT: false,
    handleSIGTERM: false,
    handleSIGHUP: false,
  });
  // Firefox names a download's file before it is written: only its end,
  // as the browser reports it, says it is whole.
  const finished = new Set();
  const bidi = browser.defaultBrowserContext().userContext.browser.session;
  await bidi.subscribe(["browsingContext.downloadEnd"]);
  bidi.on("browsingContext.downloadEnd", (event) => event.status === "complete" && finished.add(event.filepath));
  return {
    version: `Firefox ${(await browser.version()).replace(/^firefox\//, "")}`,
    async open({ folder, locale, init, query, session }) {
      const context = await browser.createBrowserContext({ downloadBehavior: { policy: "allow", downloadPath: folder } });
      // The browser's language, as navigator.language and Intl see it.
      const { userContext } = context;
      await userContext.browser.session.send("emulation.setLocaleOverride", { locale, userContexts: [userContext.id] });
      const page = await context.newPage();
      page.on("request", (request) => session.requests.push(request.url()));
      page.on("console", (message) => message.type() === "error" && session.errors.push(message.text()));
      page.on("pageerror", (error) => session.errors.push(error.message));
      await page.evaluateOnNewDocument(watch(false) + init);
      await page.goto(pageUrl + query);
      return {
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        setFiles: async (selector, paths) => {
          const input = await page.$(selector);
          if (!input) throw new Error(`no ${selector} in the page`);
          await input.uploadFile(...paths);
        },
        click: (selector) => page.click(selector),
        finished: (path) => finished.has(path),
        close: () => context.close(),
      };
    },
    close: () => browser.close(),
  };
}

// --- WebKitGTK: MiniBrowser through WebKitWebDriver, plain W3C WebDriver ------

// An X server of the engine's own, on the first display free (-displayfd).
async function xvfb() {
  const server = spawn("Xvfb", ["-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
    detached: true,
  });
  let text = "";
  const display = await new Promise((resolve, reject) => {
    server.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(`:${text.trim()}`);
    });
    server.on("exit", (code) => reject(new Error(`Xvfb ended (${code}) before it had a display`)));
    server.on("error", reject);
  });
  server.stdio[3].destroy();
  return display;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// GTK and WebKit take the browser's language from the C library's locale:
// each one asked for is compiled into the engine's folder, as Debian's
// locales package describes it, so that the machine needs none generated.
async function localeFor(dir, locale) {
  const name = `${locale.replace("-", "_")}.UTF-8`;
  const path = join(dir, "locales");
  if (!existsSync(join(path, name))) {
    mkdirSync(path, { recursive: true });
    // In a group of its own, so that the reaper can end it too.
    const make = spawn("localedef", ["-i", locale.replace("-", "_"), "-f", "UTF-8", join(path, name)], {
      stdio: ["ignore", "ignore", "pipe"],
      detached: true,
    });
    reap("target", -make.pid);
    let stderr = "";
    make.stderr.on("data", (chunk) => (stderr += chunk));
    await new Promise((resolve) => make.on("close", resolve));
    reap("target", -make.pid, false);
    if (!existsSync(join(path, name))) throw new Error(`localedef could not make ${name}: ${stderr}`);
  }
  return { LOCPATH: path, LANG: name, LC_ALL: name };
}

// A WebKitWebDriver of the session's own (it drives one session at a time),
// on a port free a moment ago.
async function webDriver(env) {
  for (let tries = 1; ; tries++) {
    const port = await freePort();
    const driver = spawn(which(process.env.OCTOVUELCO_WEBKIT_DRIVER || "WebKitWebDriver") ?? "WebKitWebDriver", [`--port=${port}`], {
      stdio: "ignore",
      detached: true,
      env,
    });
    const exited = new Promise((resolve) => driver.on("exit", resolve));
    const base = `http://127.0.0.1:${port}`;
    // A script may run for minutes (the bench's); nothing else should.
    const send = async (method, path, body) => {
      const response = await fetch(base + path, {
        method,
        headers: { "content-type": "application/json; charset=utf-8" },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(path.includes("/execute/") ? 600000 : 60000),
      });
      const { value } = await response.json();
      if (value?.error) throw new Error(`WebKitWebDriver: ${value.error}: ${value.message}`);
      return value;
    };
    const end = async () => {
      signal(-driver.pid, "SIGTERM");
      if ((await atMost(3000, exited.then(() => true))) !== true) signal(-driver.pid, "SIGKILL");
    };
    let ended = false;
    exited.then(() => (ended = true));
    for (const start = Date.now(); !ended && Date.now() - start < 10000; await sleep(50)) {
      if ((await send("GET", "/status").catch(() => null))?.ready) return { send, end };
    }
    await end();
    if (tries === 3) throw new Error("WebKitWebDriver did not answer");
  }
}

async function webkit(dir) {
  const binary = miniBrowser();
  if (!binary) throw new Error("no MiniBrowser (Debian's webkit2gtk-driver has it: scripts/setup.sh test)");
  const display = await xvfb();
  const env = { ...process.env, DISPLAY: display, NO_AT_BRIDGE: "1", GSETTINGS_BACKEND: "memory" };
  delete env.LANGUAGE;
  let version = "";

  return {
    get version() {
      return `WebKitGTK ${version}`;
    },
    async open({ dir: own, folder, locale, init, query, session }) {
      // A browser process a session: its home, downloads and language are
      // its own, given by a launcher in the session's folder.
      const home = join(own, "home");
      mkdirSync(join(home, ".config"), { recursive: true, mode: 0o700 });
      writeFileSync(join(home, ".config", "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${folder}"\n`);
      const settings = { HOME: home, XDG_CONFIG_HOME: join(home, ".config"), XDG_CACHE_HOME: join(home, ".cache"),
        XDG_DATA_HOME: join(home, ".local"), XDG_RUNTIME_DIR: home, ...(await localeFor(dir, locale)) };
      const launcher = join(own, "minibrowser");
      const quote = (s) => `'${String(s).replaceAll("'", `'\\''`)}'`;
      writeFileSync(
        launcher,
        `#!/bin/sh\n${Object.entries(settings).map(([k, v]) => `export ${k}=${quote(v)}\n`).join("")}exec ${quote(binary)} "$@"\n`,
        { mode: 0o755 },
      );
      // The page, with the watch and init before its policy.
      const html = readFileSync(process.env.OCTOVUELCO_PAGE, "utf8");
      const at = /<meta charset[^>]*>/i.exec(html) ?? /<head[^>]*>/i.exec(html);
      if (!at) throw new Error("the page has no <head>");
      const after = at.index + at[0].length;
      const script = `${watch(true)}${init}`;
      if (script.toLowerCase().includes("</script")) throw new Error("init would end its element early");
      const copy = join(own, "octovuelco.html");
      writeFileSync(copy, `${html.slice(0, after)}\n<script>${script}</script>${html.slice(after)}`);
      session.url = pathToFileURL(copy).href;

      const { send, end } = await webDriver(env);
      let created;
      try {
        created = await send("POST", "/session", {
        capabilities: {
          alwaysMatch: {
            "webkitgtk:browserOptions": { binary: launcher, args: ["--automation"] },
            timeouts: { script: 600000, pageLoad: 60000, implicit: 0 },
          },
        },
        });
      } catch (error) {
        await end();
        throw error;
      }
      version = created.capabilities.browserVersion;
      const id = `/session/${created.sessionId}`;
      const element = async (selector) =>
        Object.values(await send("POST", `${id}/element`, { using: "css selector", value: selector }))[0];
      const evaluate = async (fn, arg) => {
        const done = await send("POST", `${id}/execute/async`, {
          script: `const [arg, done] = arguments;
            Promise.resolve().then(() => (${fn})(arg)).then(
              (value) => done({ value: value === undefined ? null : value }),
              (error) => done({ thrown: String(error?.message ?? error) }));`,
          args: [arg === undefined ? null : arg],
        });
        if (done.thrown !== undefined) throw new Error(`the page threw: ${done.thrown}`);
        return done.value;
      };
      const close = async () => {
        await atMost(10000, send("DELETE", id).catch(() => {}));
        await end();
      };
      try {
        await send("POST", `${id}/url`, { url: session.url + query });
      } catch (error) {
        await close();
        throw error;
      }
      return {
        evaluate,
        setFiles: async (selector, paths) => send("POST", `${id}/element/${await element(selector)}/value`, { text: paths.join("\n") }),
        click: async (selector) => send("POST", `${id}/element/${await element(selector)}/click`, {}),
        close,
      };
    },
    close: async () => {},
  };
}

const backends = { chromium, firefox, webkit };
