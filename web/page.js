// The page: reads each file in blocks, encodes them with the command's own
// encoders (the module), and saves the text as NAME.hex, by a download or,
// where the browser can write to the disk (Chromium, Edge), by "Save as…".
// A text is offered whole or not at all.
"use strict";

// Chromium keeps a download's text in its store until it is saved, and texts
// of 600 and 768 MiB were lost there without a word; a larger text must go to
// the disk.
const downloadLimit = 256 * 1024 * 1024;

const params = new URLSearchParams(location.search);

function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// The SIMD128 module where the browser validates it, else the scalar one;
// ?kernel=scalar asks for the scalar one (to compare the two).
const encoder = (() => {
  const simd = bytesOf(modules.simd128);
  const useSimd = params.get("kernel") !== "scalar" && WebAssembly.validate(simd);
  const module = new WebAssembly.Module(useSimd ? simd : bytesOf(modules.scalar));
  const e = new WebAssembly.Instance(module).exports;
  const memory = () => new Uint8Array(e.memory.buffer);
  const block = e.block_size();
  const input = memory().subarray(e.input(), e.input() + block);
  // The text of input[0, n), as a view of the module's memory: good until
  // the next call.
  const encode = (n) => memory().subarray(e.text(), e.tokens(e.input(), n, e.text()));
  let kernel = "";
  for (let m = memory(), i = e.kernel(); m[i] !== 0; i++) kernel += String.fromCharCode(m[i]);
  // The header and a token's width come from the module, as the command has them.
  const header = memory().slice(e.text(), e.header(e.text()));
  const tokenWidth = encode(1).length;
  return { block, input, kernel, header, encode, textSize: (n) => header.length + tokenWidth * n };
})();

class ReadError extends Error {}
class WriteError extends Error {}

// Writes the whole text of file to sink: the header, then each full block of
// the module's input as it fills, then the last one. sink.write must be done
// with a chunk when its promise settles: the chunk is the module's memory.
// progress(done) after each block.
async function convert(file, sink, progress) {
  const write = async (chunk) => {
    try {
      await sink.write(chunk);
    } catch (error) {
      throw new WriteError(String(error));
    }
  };
  await write(encoder.header);
  const reader = file.stream().getReader();
  let filled = 0;
  let done = 0;
  const flush = async () => {
    await write(encoder.encode(filled));
    done += filled;
    filled = 0;
    progress(done);
  };
  for (;;) {
    let chunk;
    try {
      const next = await reader.read();
      if (next.done) break;
      chunk = next.value;
    } catch (error) {
      throw new ReadError(String(error));
    }
    while (chunk.length > 0) {
      const take = Math.min(chunk.length, encoder.block - filled);
      encoder.input.set(chunk.subarray(0, take), filled);
      filled += take;
      chunk = chunk.subarray(take);
      if (filled === encoder.block) await flush();
    }
  }
  if (filled > 0) await flush();
  // A file cut or grown since it was chosen is not the file the user chose.
  if (done !== file.size) throw new ReadError(`read ${done} of ${file.size} bytes`);
}

// The text as a Blob held by the browser, one part a block (the Blob copies
// it from the module's memory). Each part's last byte is read back while the
// next block is made, and the next part waits for it: that holds the page to
// two blocks of text, since a read back ends once the browser holds the
// part, and it proves the part is there. Chromium's store, when it runs
// out, loses a part whole, without a word, and refuses any read of it.
class DownloadSink {
  constructor() {
    this.parts = [];
    this.checked = Promise.resolve(true);
  }
  async write(chunk) {
    if (chunk.length === 0) return;
    const part = new Blob([chunk]);
    const last = chunk[chunk.length - 1];
    this.parts.push(part);
    const before = this.checked;
    this.checked = before.then(async (ok) => ok && (await lastByte(part)) === last);
    await before;
  }
  async finish(expected) {
    const ok = await this.checked;
    const whole = new Blob(this.parts, { type: "text/plain" });
    this.parts = [];
    return ok && whole.size === expected ? whole : null;
  }
}

// The last byte of blob, read back from the browser's store; null if the
// store lost it.
async function lastByte(blob) {
  try {
    const back = new Uint8Array(await blob.slice(blob.size - 1).arrayBuffer());
    return back.length === 1 ? back[0] : null;
  } catch {
    return null;
  }
}

// Chromium drops, without a word, a frame's downloads past ten in a second:
// offers are spaced to stay well below that.
const offerWindow = 1200;
const offersPerWindow = 5;
const recentOffers = [];

async function offerDownload(blob, name) {
  while (recentOffers.length >= offersPerWindow) {
    const wait = recentOffers[0] + offerWindow - performance.now();
    if (wait <= 0) recentOffers.shift();
    else await new Promise((resolve) => setTimeout(resolve, wait));
  }
  recentOffers.push(performance.now());
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  // The download holds the text by now; the page lets go of it later.
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

const canSave = typeof window.showSaveFilePicker === "function";

// --- What the user sees -------------------------------------------------

let language = (params.get("lang") || navigator.language || "en").toLowerCase().startsWith("es")
  ? "es"
  : "en";
const t = () => messages[language];
const $ = (id) => document.getElementById(id);

function hexName(name) {
  const dot = name.lastIndexOf(".");
  return (dot > 0 ? name.slice(0, dot) : name) + ".hex";
}

const rows = [];
let status = () => "";

function renderStatic() {
  document.documentElement.lang = language;
  document.title = t().title;
  $("title").textContent = t().title;
  $("intro").textContent = t().intro;
  $("drop-label").textContent = t().drop;
  $("choose").textContent = t().choose;
  $("results-heading").textContent = t().results;
  $("language").textContent = t().language;
  $("language").setAttribute("aria-label", t().languageName);
  $("language").lang = language === "es" ? "en" : "es";
  $("version").textContent = t().version(version);
  $("encoder").textContent = t().encoder(encoder.kernel);
  $("encoder").dataset.kernel = encoder.kernel;
  $("browsers").textContent = t().browsers;
  $("status").textContent = status(t());
  $("results-heading").hidden = rows.length === 0;
  for (const row of rows) row.render();
}

function announce(message) {
  status = message;
  $("status").textContent = message(t());
}

// One file's line: its name, its progress, what became of it.
class Row {
  constructor(file) {
    this.file = file;
    this.hex = hexName(file.name);
    this.message = () => "";
    this.item = document.createElement("li");
    this.name = document.createElement("span");
    this.name.className = "name";
    this.progress = document.createElement("progress");
    this.progress.max = Math.max(file.size, 1);
    this.progress.value = 0;
    this.progress.hidden = true;
    this.text = document.createElement("p");
    this.text.className = "message";
    this.item.append(this.name, this.progress, this.text);
    if (canSave) {
      this.save = document.createElement("button");
      this.save.type = "button";
      this.save.addEventListener("click", () => this.saveAs());
      this.item.append(this.save);
    }
    $("results").append(this.item);
    rows.push(this);
    this.set("waiting", () => "");
  }
  render() {
    this.name.textContent = `${this.file.name} → ${this.hex}`;
    this.progress.setAttribute("aria-label", this.file.name);
    this.text.textContent = this.message(t());
    if (this.save) {
      this.save.textContent = t().saveAs;
      this.save.setAttribute("aria-label", t().saveAsName(this.hex));
    }
  }
  set(state, message) {
    this.item.dataset.state = state;
    this.item.classList.toggle("failed", state === "failed");
    this.message = message;
    if (this.save) this.save.disabled = state === "busy";
    this.progress.hidden = state !== "busy";
    this.render();
  }
  fail(message) {
    this.set("failed", message);
    return false;
  }
  size() {
    return t().size(encoder.textSize(this.file.size));
  }
  async run(sink) {
    const name = this.file.name;
    this.set("busy", (m) => m.reading(name));
    try {
      await convert(this.file, sink, (done) => (this.progress.value = done));
      return true;
    } catch (error) {
      await sink.abort?.();
      if (error instanceof ReadError) return this.fail((m) => m.readFailed(name));
      return this.fail((m) => m.writeFailed(this.hex));
    }
  }
  // The default: the whole text in the browser, checked, then downloaded.
  async download() {
    const sink = new DownloadSink();
    if (!(await this.run(sink))) return false;
    const blob = await sink.finish(encoder.textSize(this.file.size));
    if (blob === null) return this.fail((m) => m.incomplete(this.hex));
    await offerDownload(blob, this.hex);
    this.set("done", (m) => m.downloaded(this.hex, this.size()));
    return true;
  }
  // Straight to a file on the disk, in blocks: any size, little memory.
  async saveAs() {
    let handle;
    try {
      handle = await window.showSaveFilePicker({ suggestedName: this.hex });
    } catch {
      this.set(this.item.dataset.state, (m) => m.cancelled(this.hex));
      return false;
    }
    let writable;
    try {
      writable = await handle.createWritable();
    } catch {
      return this.fail((m) => m.writeFailed(this.hex));
    }
    const sink = {
      write: (chunk) => writable.write(chunk),
      abort: async () => {
        // Nothing half-written stays: the writer's own copy goes, and an
        // empty file that the picker made goes too.
        await writable.abort().catch(() => {});
        const left = await handle.getFile().catch(() => null);
        if (left !== null && left.size === 0) await handle.remove?.().catch(() => {});
      },
    };
    if (!(await this.run(sink))) return false;
    try {
      await writable.close();
    } catch {
      await sink.abort();
      return this.fail((m) => m.writeFailed(this.hex));
    }
    this.set("done", (m) => m.saved(this.hex, this.size()));
    return true;
  }
}

// Files are converted one at a time, in the order given, so that only one
// text is held at once.
let queue = Promise.resolve();
let good = 0;
let failed = 0;

function accept(files) {
  for (const file of files) {
    const row = new Row(file);
    const name = file.name;
    const text = encoder.textSize(file.size);
    queue = queue.then(async () => {
      let ok;
      if (/\.hex$/i.test(name)) {
        ok = row.fail((m) => m.isHex(name));
      } else if (text > downloadLimit) {
        // Refused before a byte is read: there is no cutting it later.
        const sizes = (m) => [name, m.size(text), m.size(downloadLimit)];
        ok = row.fail(canSave ? (m) => m.tooLarge(...sizes(m)) : (m) => m.tooLargeNoSave(...sizes(m)));
      } else {
        announce((m) => m.reading(name));
        ok = await row.download();
      }
      if (ok) good += 1;
      else failed += 1;
      const [ended, lost] = [good, failed];
      announce((m) => m.done(ended, lost));
    });
  }
  $("results-heading").hidden = false;
}

// The page's own button, in the page's language, opens the browser's picker.
$("choose").addEventListener("click", () => $("files").click());
$("files").addEventListener("change", (event) => {
  accept([...event.target.files]);
  // The same file chosen again is a new choice.
  event.target.value = "";
});

// A file dropped anywhere on the page is taken, never opened by the browser.
document.addEventListener("dragover", (event) => {
  event.preventDefault();
  $("drop").classList.add("over");
});
document.addEventListener("dragleave", () => $("drop").classList.remove("over"));
document.addEventListener("drop", (event) => {
  event.preventDefault();
  $("drop").classList.remove("over");
  const files = [...(event.dataTransfer?.files ?? [])];
  if (files.length > 0) accept(files);
});

$("language").addEventListener("click", () => {
  language = language === "es" ? "en" : "es";
  renderStatic();
});

renderStatic();
