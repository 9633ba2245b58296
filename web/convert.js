// The page's conversion, apart from the screen: the module (the command's
// encoders and the drop target's rules), the one queue that every use of the
// module's buffer goes through, the two ways a text leaves (a download, Save
// as), the limits of each browser, and the errors a conversion ends with.
// Nothing here draws on the screen.
"use strict";

const MiB = 1024 * 1024;

function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// The SIMD128 module where the browser validates it, else the scalar one;
// ?kernel=scalar asks for the scalar one (to compare the two). Throws if
// neither loads.
function loadModule(askScalar) {
  const simd = bytesOf(modules.simd128);
  const hasSimd = WebAssembly.validate(simd);
  const module = new WebAssembly.Module(hasSimd && !askScalar ? simd : bytesOf(modules.scalar));
  const e = new WebAssembly.Instance(module).exports;
  const memory = () => new Uint8Array(e.memory.buffer);
  const string = (at) => {
    let s = "";
    for (let m = memory(), i = at; m[i] !== 0; i++) s += String.fromCharCode(m[i]);
    return s;
  };
  const kernel = string(e.kernel());
  // The header and a token's width come from the module, as the command has them.
  const header = memory().slice(e.text(), e.header(e.text()));
  const tokenWidth = e.tokens(e.input(), 1, e.text()) - e.text();
  const block = e.block_size();
  // The encoder, the module's buffer behind it: the queue alone hands it out.
  const encoder = {
    block,
    input: () => memory().subarray(e.input(), e.input() + block),
    // The text of input[0, n), as a view of the module's memory: good until
    // the next call.
    encode: (n) => memory().subarray(e.text(), e.tokens(e.input(), n, e.text())),
  };
  return {
    kernel,
    // Scalar although the browser has SIMD128: asked for.
    asked: kernel !== "simd128" && hasSimd,
    header,
    textSize: (n) => header.length + tokenWidth * n,
    encoder,
    rules: makeRules(e),
  };
}

// The drop target's rules, asked of the module: the page keeps no copy of
// any. A name goes in as its UTF-16 units, one to each of the module's
// 32-bit wchar_t, and answers come out so.
function makeRules(e) {
  const units = (at, n) => new Uint32Array(e.memory.buffer, at, n);
  const put = (texts) => {
    const size = texts.reduce((sum, text) => sum + text.length, 0);
    if (size > e.name_room()) return false;
    const into = units(e.names(), size);
    let at = 0;
    for (const text of texts) for (let i = 0; i < text.length; i++) into[at++] = text.charCodeAt(i);
    return true;
  };
  const string = (at, n) => String.fromCharCode(...units(at, n));
  const results = () => units(e.results(), 2);
  const refusals = ["none", "device", "trimmed", "isHex", "tooLong"];
  const contents = ["other", "elf", "intelHex", "srecord", "dump"];
  const verdicts = ["write", "repeated", "contested"];
  const advice = ["none", "given", "taken", "tooLong"];
  return {
    // What the drop target makes of a file's name: a refusal, or the name
    // of its .hex, made safe first for a browser to save as it is.
    target(name) {
      if (!put([name])) return { refusal: "tooLong", hex: "" };
      const refusal = refusals[e.judge_name(name.length)];
      return { refusal, hex: refusal === "none" ? string(e.answer(), results()[0]) : "" };
    },
    headSize: () => e.head_room(),
    dropRoom: () => e.drop_room(),
    // The kind of a file from its first bytes (up to headSize()).
    recognise(head) {
      const n = Math.min(head.length, e.head_room());
      new Uint8Array(e.memory.buffer, e.head(), n).set(head.subarray(0, n));
      return contents[e.recognise(n)];
    },
    // The drop target's advice for a file of this name and content: the
    // name to give it first ("" if none) and the objcopy line.
    advice(name, content) {
      if (!put([name])) return { said: "tooLong", rename: "", line: "" };
      const said = advice[e.advise(contents.indexOf(content), name.length)];
      const [rename, line] = results();
      return { said, rename: string(e.answer(), rename), line: string(e.line(), line) };
    },
    // Each target's verdict in one drop, and the first with its target:
    // the same .hex for several files is refused for them all.
    plan(targets) {
      if (targets.length > e.drop_room() || !put(targets)) return null;
      units(e.sizes(), targets.length).set(targets.map((target) => target.length));
      if (!e.plan(targets.length)) return null;
      const [verdict, first] = [units(e.verdicts(), targets.length), units(e.sizes(), targets.length)];
      return targets.map((_, i) => ({ verdict: verdicts[verdict[i]], first: first[i] }));
    },
  };
}

// How a conversion ended other than whole: each kind is a message of the
// screen's.
class ConvertError extends Error {
  constructor(kind, detail = "") {
    super(`${kind}: ${detail}`);
    this.kind = kind; // read, changed, write, lost
    this.detail = detail;
  }
}

const detailOf = (error) => (error instanceof Error ? `${error.name}: ${error.message}` : String(error));

// Reads file's stream into input, block by block: each full block, then
// the last, goes to onBlock(n) before the next is read. A read that fails
// throws ConvertError "read", or "changed" if the file moved meanwhile
// (WebKit's NotFoundError).
async function inBlocks(file, chosen, input, onBlock) {
  const reader = file.stream().getReader();
  let filled = 0;
  for (;;) {
    let chunk;
    try {
      const next = await reader.read();
      if (next.done) break;
      chunk = next.value;
    } catch (error) {
      throw new ConvertError(moved(file, chosen) ? "changed" : "read", detailOf(error));
    }
    while (chunk.length > 0) {
      const take = Math.min(chunk.length, input.length - filled);
      input.set(chunk.subarray(0, take), filled);
      filled += take;
      chunk = chunk.subarray(take);
      if (filled === input.length) {
        await onBlock(filled);
        filled = 0;
      }
    }
  }
  if (filled > 0) await onBlock(filled);
}

// A digest of the blocks of a file, FNV-1a over their 32-bit words (the
// module's input is aligned) and last bytes.
const digestStart = 0x811c9dc5;
function digest(h, block) {
  const words = new Uint32Array(block.buffer, block.byteOffset, block.length >>> 2);
  for (let i = 0; i < words.length; i++) h = Math.imul(h ^ words[i], 16777619);
  for (let i = words.length * 4; i < block.length; i++) h = Math.imul(h ^ block[i], 16777619);
  return h;
}

// Whether file is still the one chosen (its size and lastModified then).
// A file cut, grown or rewritten since is not the file the user chose.
// Chromium keeps its size and date as they were, and refuses a fresh read
// of a file that changed (NotReadableError), though not the read already
// under way. WebKit gives both as they are now, its date to the second, and
// refuses a fresh read once they moved (NotFoundError). Firefox keeps both
// and reads what is there now. A rewrite within that second in WebKit, and
// any in Firefox, only a second read tells, by its digest (engine.rereads):
// read is the first read's, null where none is needed.
const moved = (file, chosen) => file.size !== chosen.size || file.lastModified !== chosen.lastModified;

async function unchanged(file, chosen, input, read) {
  if (moved(file, chosen)) return false;
  try {
    await file.slice(Math.max(file.size - 1, 0)).arrayBuffer();
  } catch {
    return false;
  }
  if (read === null) return true;
  let again = digestStart;
  try {
    await inBlocks(file, chosen, input, (n) => (again = digest(again, input.subarray(0, n))));
  } catch {
    return false;
  }
  return again === read;
}

// Writes the whole text of file to sink with encoder: the header, then each
// full block of the module's input as it fills, then the last one. sink.write
// must be done with a chunk when its promise settles: the chunk is the
// module's memory. progress(done) after each block. The file must still be
// the one chosen (its size and lastModified then) once its last block is
// read; rereads: only a second read of it tells.
async function convert(encoder, header, file, chosen, rereads, sink, progress) {
  const write = async (chunk) => {
    try {
      await sink.write(chunk);
    } catch (error) {
      throw new ConvertError("write", detailOf(error));
    }
  };
  await write(header);
  const input = encoder.input();
  let done = 0;
  let read = rereads ? digestStart : null;
  await inBlocks(file, chosen, input, async (n) => {
    if (read !== null) read = digest(read, input.subarray(0, n));
    await write(encoder.encode(n));
    done += n;
    progress(done);
  });
  if (done !== chosen.size || !(await unchanged(file, chosen, input, read)))
    throw new ConvertError("changed", `read ${done} of ${chosen.size} bytes`);
}

// Every use of the module's buffer, one at a time, in the order asked: a
// conversion holds a partly filled block across its reads, so two at once
// would mix their bytes. A job that fails or throws ends its turn; the next
// one runs.
class Queue {
  #tail = Promise.resolve();
  #encoder;
  constructor(encoder) {
    this.#encoder = encoder;
  }
  // job(encoder) runs once every job asked before it has ended; the result
  // is its promise.
  run(job) {
    const turn = this.#tail.then(() => job(this.#encoder));
    this.#tail = turn.catch(() => {});
    return turn;
  }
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
  // The whole text, or a ConvertError "lost" if the browser lost any of it.
  async finish(expected) {
    const ok = await this.checked;
    const whole = new Blob(this.parts, { type: "text/plain" });
    this.parts = [];
    if (!ok || whole.size !== expected) throw new ConvertError("lost", `${whole.size} of ${expected} bytes`);
    return whole;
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

// Straight to a file on the disk (Save as), in blocks: any size, little
// memory. Nothing half-written stays: on a failure the writer's own copy
// goes, and an empty file that the picker made goes too.
class DiskSink {
  constructor(handle) {
    this.handle = handle;
    this.writable = null;
  }
  async open() {
    try {
      this.writable = await this.handle.createWritable();
    } catch (error) {
      await this.abort();
      throw new ConvertError("write", detailOf(error));
    }
  }
  write(chunk) {
    return this.writable.write(chunk);
  }
  async finish() {
    try {
      await this.writable.close();
    } catch (error) {
      await this.abort();
      throw new ConvertError("write", detailOf(error));
    }
  }
  async abort() {
    await this.writable?.abort().catch(() => {});
    const left = await this.handle.getFile().catch(() => null);
    if (left !== null && left.size === 0) await this.handle.remove?.().catch(() => {});
  }
}

// What each engine holds for a download, measured here by bench/browser.mjs
// (a text made in the page, offered, and looked for on the disk; the figures
// are in doc/speed.md), and why. Chromium keeps a download's text in its
// Blob store until it is saved: it kept 448 MiB and lost 512 MiB without a
// word; the page offers 256 MiB. Firefox holds it in memory, twice at the
// peak of a copy, and WebKit's network process holds it: both kept 4 GiB,
// the most tried, with 8.2 and 5.2 GiB of memory; the page offers 2 GiB,
// about 4 GiB of memory at the peak.
// Safari, WebKit on Apple's systems, is untested: it is held to Chromium's
// limit, the smallest measured. rereads: whether only a second read tells
// a file that changed (see unchanged).
const engines = {
  chromium: { name: "Chromium", limit: 256 * MiB, holds: "store", rereads: false },
  firefox: { name: "Firefox", limit: 2048 * MiB, holds: "memory", rereads: true },
  webkit: { name: "WebKit", limit: 2048 * MiB, holds: "memory", rereads: true },
  safari: { name: "Safari", limit: 256 * MiB, holds: "untested", rereads: true },
};

// The engine by its user agent; one not known here gets Chromium's limit.
function engineOf(userAgent) {
  if (/\bFirefox\//.test(userAgent)) return engines.firefox;
  if (/(Chrome|Chromium|Edg)\//.test(userAgent)) return engines.chromium;
  if (/\bAppleWebKit\//.test(userAgent)) return /\bLinux\b/.test(userAgent) ? engines.webkit : engines.safari;
  return engines.chromium;
}

// Offers a download. WebKit drops a download offered a few milliseconds
// after the one before it, and Chromium drops a frame's downloads past ten in
// a second: offers go one at a time, at least offerSpacing apart.
const offerSpacing = 250;
let offers = Promise.resolve();
let lastOffer = -Infinity;

function offerDownload(blob, name) {
  const turn = offers.then(async () => {
    const url = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    // A timer may end a little early: the wait is measured again.
    for (let wait; (wait = lastOffer + offerSpacing - performance.now()) > 0; )
      await new Promise((resolve) => setTimeout(resolve, wait));
    document.body.append(link);
    link.click();
    lastOffer = performance.now();
    link.remove();
    // The download holds the text by now; the page lets go of it later.
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  });
  offers = turn.catch(() => {});
  return turn;
}
