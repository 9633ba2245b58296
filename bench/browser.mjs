// The browser page's speed and memory in each engine, beside the native
// command on the same files:
//   node bench/browser.mjs PAGE COMMAND [MiB|max...]      (default 64 max)
// The engines are OCTOVUELCO_ENGINES (chromium, firefox, webkit), else every
// one installed. "max" is the largest file whose text the page downloads
// (256 MiB of text). For each engine and size: each module's encoding rate
// alone (in the page, over its own buffer), the whole text ready (its file's
// line done: the download offered, or Save as through a writer that keeps
// nothing where the text is too large for a download), saved (the file whole
// in the download folder), and the browser's peak memory (all its processes)
// over its baseline. Then the largest download the engine keeps: a text made
// in the page, of each size of OCTOVUELCO_BENCH_KEEPS (MiB, a comma list,
// default 256,384,512,1024,2048; empty for none) until one is lost, offered
// and looked for on disk.
// Needs scripts/setup.sh test.
import { spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { closeSync, openSync, readFileSync, rmSync, statSync, writeSync } from "node:fs";
import { join } from "node:path";

const [page, command, ...asked] = process.argv.slice(2);
if (!page || !command) {
  console.error("usage: node bench/browser.mjs PAGE COMMAND [MiB|max...]");
  process.exit(2);
}
process.env.OCTOVUELCO_PAGE = page;
const { engines, launch, removeFolder, temporaryFolder } = await import("../tests/browser/browser.mjs");
const MiB = 1024 * 1024;
const downloadLimit = 256 * MiB;
const largest = Math.floor((downloadLimit - 10) / 3);
const keeps = (process.env.OCTOVUELCO_BENCH_KEEPS ?? "256,384,512,1024,2048").split(",").filter(Boolean).map(Number);
const dir = temporaryFolder("octovuelco-bench-");

const sizes = (asked.length ? asked : ["64", "max"]).map((s) => (s === "max" ? largest : Math.round(Number(s) * MiB)));
const label = (bytes) => (bytes === largest ? `${(bytes / MiB).toFixed(2)} MiB (max)` : `${bytes / MiB} MiB`);

function input(bytes) {
  const path = join(dir, `input-${bytes}.bin`);
  const fd = openSync(path, "w");
  const block = randomBytes(MiB);
  for (let done = 0; done < bytes; done += MiB) writeSync(fd, block, 0, Math.min(MiB, bytes - done));
  closeSync(fd);
  return path;
}

function seconds(f) {
  const start = process.hrtime.bigint();
  f();
  return Number(process.hrtime.bigint() - start) / 1e9;
}

const rss = (pid) => {
  try {
    return Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) * 1024;
  } catch {
    return 0;
  }
};
// The browser's memory, all its processes at one moment, sampled while f
// runs: the peak over what it held before.
async function peakOver(browser, f) {
  const total = () => browser.processes().reduce((sum, pid) => sum + rss(pid), 0);
  const baseline = total();
  let peak = baseline;
  const timer = setInterval(() => (peak = Math.max(peak, total())), 20);
  try {
    const result = await f();
    return { result, peak: Math.max(0, Math.max(peak, total()) - baseline) };
  } finally {
    clearInterval(timer);
  }
}

const rate = (bytes, s) => `${(bytes / MiB / s).toFixed(0).padStart(6)} MiB/s`;
const discard = `window.showSaveFilePicker = async () => ({
  getFile: async () => new File([], "x"), remove: async () => {},
  createWritable: async () => ({ write: async () => {}, abort: async () => {}, close: async () => {} }),
});`;

for (const engine of engines()) {
  const browser = await launch(engine);
  let named = false;
  for (const bytes of sizes) {
    const path = input(bytes);

    // The command, to /dev/null and to a file.
    const toNull = seconds(() => spawnSync("sh", ["-c", '"$0" "$1" > /dev/null', command, path]));
    const toFile = seconds(() => spawnSync("sh", ["-c", '"$0" "$1" > "$2"', command, path, join(dir, "native.hex")]));
    rmSync(join(dir, "native.hex"));

    // Each module alone, in the page, over its own blocks.
    const alone = await browser.open({ locale: "en-US" });
    // WebKit's driver tells its version once a session is open.
    if (!named) console.log(`\n${browser.version}; rates are of input bytes`);
    named = true;
    const kernels = await alone.evaluate(async (n) => {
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
    await alone.close();

    // The whole way: chosen, converted, offered, saved; Save as where the
    // text is too large for a download, into a writer that keeps nothing.
    const session = await browser.open({ locale: "en-US", init: discard });
    const name = `input-${bytes}.bin`;
    const { result, peak } = await peakOver(browser, async () => {
      const start = performance.now();
      await session.choose([path]);
      const rows = await session.ended(1, 600000);
      const ready = (performance.now() - start) / 1000;
      if (rows[name].state !== "done") {
        // Too large for a download: Save as, where the engine has it.
        if ((await session.count("#results button")) === 0) return { ready: null, message: rows[name].message };
        const again = performance.now();
        await session.click("#results button");
        await session.waitFor(() => document.querySelector("#results li[data-state=done]") !== null, undefined, 600000);
        return { ready: (performance.now() - again) / 1000, saved: null };
      }
      const files = await session.downloads(1, 600000);
      const saved = (performance.now() - start) / 1000;
      return { ready, saved, size: files.length ? statSync(files[0].path).size : 0 };
    });
    await session.close();
    rmSync(path);

    console.log(`\n${label(bytes)}`);
    console.log(`  command, to /dev/null                      ${rate(bytes, toNull)}   (${toNull.toFixed(2)} s)`);
    console.log(`  command, to a file                         ${rate(bytes, toFile)}   (${toFile.toFixed(2)} s)`);
    for (const [k, s] of Object.entries(kernels)) console.log(`  ${k.padEnd(8)} module alone                      ${rate(bytes, s)}   (${s.toFixed(2)} s)`);
    if (result.ready === null) {
      console.log(`  page: not converted: ${result.message}`);
    } else {
      const how = result.saved === null ? "Save as, nothing kept" : "download";
      console.log(`  page, text ready (${how})`.padEnd(44) + `${rate(bytes, result.ready)}   (${result.ready.toFixed(2)} s)`);
      const whole = result.size === 10 + 3 * bytes ? "" : `, but ${result.size} bytes arrived`;
      if (result.saved === null) {
        console.log("  page, saved to disk                        not measured: a headless browser gives a file:// page no disk writer");
      } else {
        console.log(`  page, saved to disk                        ${rate(bytes, result.saved)}   (${result.saved.toFixed(2)} s)${whole}`);
      }
    }
    console.log(`  the browser's peak over its baseline     ${(peak / MiB).toFixed(0)} MiB (${(peak / bytes).toFixed(2)} x the input)`);
  }

  // The largest download the engine keeps, past what the page offers: a
  // text of the size made in the page, offered, and looked for on disk.
  for (const mib of keeps) {
    const session = await browser.open({ locale: "en-US" });
    const { result, peak } = await peakOver(browser, async () => {
      const start = performance.now();
      await session.evaluate((n) => {
        const part = new Uint8Array(16 * 1024 * 1024).fill(0x41);
        const parts = [];
        for (let i = 0; i < n / 16; i++) parts.push(new Blob([part]));
        const link = Object.assign(document.createElement("a"), {
          href: URL.createObjectURL(new Blob(parts)),
          download: `keeps-${n}.txt`,
        });
        document.body.append(link);
        link.click();
      }, mib);
      const files = await session.downloads(1, Math.max(60000, mib * 100));
      const size = files.length ? statSync(files[0].path).size : 0;
      return { size, seconds: (performance.now() - start) / 1000 };
    });
    await session.close();
    const kept = result.size === mib * MiB;
    console.log(
      `  a download of ${String(mib).padStart(4)} MiB          ${kept ? "kept" : `lost (${result.size} bytes arrived)`}` +
        ` in ${result.seconds.toFixed(1)} s, peak ${(peak / MiB).toFixed(0)} MiB over baseline`,
    );
    for (const error of session.errors) console.log(`    the browser said: ${error}`);
    if (!kept) break;
  }
  await browser.close();
}
removeFolder(dir);
