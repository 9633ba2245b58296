// The browser page in each engine, behind one small API that the page tests
// and the bench use instead of any driver's own objects:
//
//   engines()              the engines to run: OCTOVUELCO_ENGINES (a comma list of
//                          chromium, firefox, webkit), else those installed
//   await launch(engine)   one browser, shared by a test file:
//     .name, .version      "chromium", "Chromium 156.0...", ...
//     .processes()         the PIDs of every process it runs now (for a bench)
//     await .open({ query, locale, init })
//                          a session: the page (from file://, with ?query) in a
//                          fresh context of its own, in locale (default es-ES),
//                          with init (a script's text, or a function) run before
//                          the page's own script
//     await .close()       ends every process it started, by PID
//   a session:
//     .url                 the page as it was opened (without the query)
//     await .choose(paths, selector = "#files")
//                          sets the files of the page's file input, as its
//                          picker would; the page sees a change
//     await .drop(paths, selector = "#drop")
//                          drops the files on the element, as a file manager would
//     await .click(selector)
//     await .evaluate(fn, arg)
//                          fn(arg) in the page, awaited; arg and the result as JSON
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
// server of its own (Xvfb), one browser process a session. Nothing may reach
// for a network: each engine runs with what stops its background requests.
//
// Where an engine cannot tell: WebKit's driver gives no console and no
// network log, and has no script to run before the page's. There the page is
// opened as a copy with a script put before its Content-Security-Policy
// (which then does not apply to it): init, and a watch that records
// console.error, uncaught errors, unhandled rejections and refusals by the
// policy. In every engine the page's resource timing is read at close, and a
// refusal by the policy is recorded from the page, since not every driver
// reports one.
import { spawn, spawnSync } from "node:child_process";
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
  if (process.env.OCTOVUELCO_MINIBROWSER) return process.env.OCTOVUELCO_MINIBROWSER;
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

// Each engine's processes: those this process started while launching it
// (the drivers start them in process groups of their own). A reaper, a shell
// waiting on a pipe from this process, ends their groups if this process
// dies first (a test runner's timeout, a signal); close() ends them itself.
class Processes {
  constructor(roots) {
    const own = stat(process.pid).pgid;
    this.roots = roots;
    // A root in this process's own group is ended alone, never the group.
    this.targets = roots.map((pid) => (stat(pid)?.pgid === pid && pid !== own ? -pid : pid));
    this.reaper = spawn(
      "sh",
      ["-c", 'read _; kill -TERM "$@"; sleep 2; kill -KILL "$@"', "reaper", ...this.targets.map(String)],
      { stdio: ["pipe", "ignore", "ignore"], detached: true },
    );
    this.reaper.unref();
    this.reaper.stdin.unref();
  }
  pids() {
    return tree(this.roots);
  }
  async end() {
    const alive = () => this.targets.filter((t) => stat(Math.abs(t)) !== null);
    for (const t of alive()) signal(t, "SIGTERM");
    for (const start = Date.now(); alive().length && Date.now() - start < 3000; ) await sleep(50);
    for (const t of alive()) signal(t, "SIGKILL");
    for (const start = Date.now(); alive().length && Date.now() - start < 3000; ) await sleep(50);
    this.reaper.kill("SIGKILL");
  }
}

function signal(target, name) {
  try {
    process.kill(target, name);
  } catch {
    // Gone already.
  }
}

// Launches are one at a time, so that each engine knows its own processes.
let launching = Promise.resolve();

export function launch(engine) {
  const backend = backends[engine];
  if (!backend) throw new Error(`unknown engine ${engine}`);
  const run = launching.then(async () => {
    const dir = mkdtempSync(join(tmpdir(), `octovuelco-${engine}-`));
    const before = children();
    let opened;
    try {
      opened = await backend(dir);
    } catch (error) {
      const started = [...children()].filter((pid) => !before.has(pid));
      await new Processes(started).end();
      rmSync(dir, { recursive: true, force: true });
      throw error;
    }
    const processes = new Processes([...children()].filter((pid) => !before.has(pid)));
    return new Engine(engine, dir, opened, processes);
  });
  launching = run.catch(() => {});
  return run;
}

class Engine {
  constructor(name, dir, backend, processes) {
    this.name = name;
    this.version = backend.version;
    this.dir = dir;
    this.backend = backend;
    this.processes_ = processes;
    this.sessions = new Set();
    this.count = 0;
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
      session.page = await this.backend.open({ dir, folder, locale, init: initText, query, session });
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
      rmSync(this.dir, { recursive: true, force: true });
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
    errors.push(e.target === window ? String(e.message) : "could not load " + (e.target.src || e.target.href)), true);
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
  evaluate(fn, arg) {
    return this.page.evaluate(fn, arg);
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

const backends = { chromium };
