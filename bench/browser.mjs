// The browser page's speed and memory in headless Chromium, beside the native
// command on the same files:
//   node bench/browser.mjs PAGE COMMAND [MiB...]      (default 64 160)
// For each size: each module's encoding rate alone (in the page, over its
// own buffer), the whole text ready (a download offered, or Save as through
// a writer that keeps nothing where the text is too large for a download),
// saved (the download written to disk), and the renderer's peak memory over
// its baseline. Needs scripts/setup.sh test.
import { spawnSync } from "node:child_process";
import { closeSync, mkdtempSync, openSync, readFileSync, readdirSync, rmSync, writeFileSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { randomBytes } from "node:crypto";

const [page, command, ...sizes] = process.argv.slice(2);
if (!page || !command) {
  console.error("usage: node bench/browser.mjs PAGE COMMAND [MiB...]");
  process.exit(2);
}
process.env.OCTOVUELCO_PAGE = page;
const { ended, launch, offered, openPage } = await import("../tests/browser/browser.mjs");
const MiB = 1024 * 1024;
const dir = mkdtempSync(join(tmpdir(), "octovuelco-bench-"));

// The renderers of the browser this process started: processes with
// --type=renderer below it.
function renderers(ancestor) {
  const parent = (pid) => Number(/PPid:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
  const below = (pid) => {
    for (let p = pid; p > 1; p = parent(p)) if (p === ancestor) return true;
    return false;
  };
  return readdirSync("/proc")
    .filter((p) => /^\d+$/.test(p))
    .filter((p) => {
      try {
        return readFileSync(`/proc/${p}/cmdline`, "utf8").includes("--type=renderer") && below(Number(p));
      } catch {
        return false;
      }
    });
}
const status = (pid, field) => Number(new RegExp(`${field}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) * 1024;

function input(mib) {
  const path = join(dir, `input-${mib}.bin`);
  const fd = openSync(path, "w");
  const block = randomBytes(MiB);
  for (let i = 0; i < mib; i++) writeSync(fd, block);
  closeSync(fd);
  return path;
}

function seconds(f) {
  const start = process.hrtime.bigint();
  f();
  return Number(process.hrtime.bigint() - start) / 1e9;
}

const browser = await launch();
const rate = (bytes, s) => `${(bytes / MiB / s).toFixed(0).padStart(6)} MiB/s`;
console.log(`Chromium ${browser.version()}; rates are of input bytes`);
for (const mib of sizes.length ? sizes.map(Number) : [64, 160]) {
  const path = input(mib);
  const bytes = mib * MiB;

  // The command, to /dev/null and to a file.
  const toNull = seconds(() => spawnSync("sh", ["-c", '"$0" "$1" > /dev/null', command, path]));
  const toFile = seconds(() => spawnSync("sh", ["-c", '"$0" "$1" > "$2"', command, path, join(dir, "native.hex")]));
  rmSync(join(dir, "native.hex"));

  // Each module alone, in the page, over its own blocks.
  const { context, page: tab } = await openPage(browser, { locale: "en-US" });
  const kernels = await tab.evaluate(async (n) => {
    const result = {};
    for (const name of ["simd128", "scalar"]) {
      const e = new WebAssembly.Instance(new WebAssembly.Module(bytesOf(modules[name]))).exports;
      const block = e.block_size();
      const m = new Uint8Array(e.memory.buffer);
      crypto.getRandomValues(m.subarray(e.input(), e.input() + 65536));
      for (let i = 1; i < block / 65536; i++) m.copyWithin(e.input() + i * 65536, e.input(), e.input() + 65536);
      // Until the engine's optimising tier has taken over.
      for (let i = 0; i < 256; i++) e.tokens(e.input(), block, e.text());
      // The size over and over, to at least 2 GiB: a clock's tick is long beside 64 MiB.
      const reps = Math.ceil(2 ** 31 / n);
      const start = performance.now();
      for (let r = 0; r < reps; r++) for (let done = 0; done < n; done += block) e.tokens(e.input(), block, e.text());
      result[name] = (performance.now() - start) / 1000 / reps;
    }
    return result;
  }, bytes);
  await context.close();

  // The whole way: chosen, converted, offered, saved; Save as where the
  // text is too large for a download, into a writer that keeps nothing.
  const discard = `window.showSaveFilePicker = async () => ({
    getFile: async () => new File([], "x"), remove: async () => {},
    createWritable: async () => ({ write: async () => {}, abort: async () => {}, close: async () => {} }),
  });`;
  const opened = await openPage(browser, { locale: "en-US", init: discard });
  const procs = renderers(process.pid);
  const baseline = Object.fromEntries(procs.map((p) => [p, status(p, "VmRSS")]));
  for (const p of procs) writeFileSync(`/proc/${p}/clear_refs`, "5");
  const start = performance.now();
  await opened.page.setInputFiles("#files", path);
  const rows = await ended(opened.page, 1, 600000);
  let ready;
  let saved = null;
  if (rows[`input-${mib}.bin`].state === "done") {
    await offered(opened.downloads, 1);
    ready = (performance.now() - start) / 1000;
    await opened.downloads[0].saveAs(join(dir, "page.hex"));
    saved = (performance.now() - start) / 1000;
    rmSync(join(dir, "page.hex"));
  } else {
    const again = performance.now();
    await opened.page.click("#results button");
    await opened.page.waitForSelector("#results li[data-state=done]", { timeout: 600000 });
    ready = (performance.now() - again) / 1000;
  }
  const peak = Math.max(0, ...procs.map((p) => status(p, "VmHWM") - baseline[p]));
  await opened.context.close();
  rmSync(path);

  console.log(`\n${mib} MiB`);
  console.log(`  command, to /dev/null        ${rate(bytes, toNull)}   (${toNull.toFixed(2)} s)`);
  console.log(`  command, to a file           ${rate(bytes, toFile)}   (${toFile.toFixed(2)} s)`);
  for (const [name, s] of Object.entries(kernels)) console.log(`  ${name.padEnd(8)} module alone        ${rate(bytes, s)}   (${s.toFixed(2)} s)`);
  const how = saved === null ? "Save as, nothing kept" : "download offered";
  console.log(`  page, text ready (${how.padEnd(21)}) ${rate(bytes, ready)}   (${ready.toFixed(2)} s)`);
  if (saved !== null) console.log(`  page, saved to disk          ${rate(bytes, saved)}   (${saved.toFixed(2)} s)`);
  else console.log("  page, saved to disk          not measured: too large for a download, and a headless browser offers no disk writer to a file:// page");
  console.log(`  renderer's peak over baseline ${(peak / MiB).toFixed(0)} MiB (${(peak / bytes).toFixed(2)} x the input)`);
}
await browser.close();
rmSync(dir, { recursive: true, force: true });
