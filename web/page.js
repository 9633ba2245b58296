// The screen: the files chosen or dropped, one row each, what became of each,
// and the status line. The conversion itself, the module's rules and the
// ways out are convert.js's; the texts are messages.js's.
"use strict";

const params = new URLSearchParams(location.search);
let language = (params.get("lang") || navigator.language || "en").toLowerCase().startsWith("es")
  ? "es"
  : "en";
const t = () => messages[language];
const $ = (id) => document.getElementById(id);

let module_ = null;
let loadFailure = "";
try {
  module_ = loadModule(params.get("kernel") === "scalar");
} catch (error) {
  loadFailure = detailOf(error);
}
const queue = module_ && new Queue(module_.encoder);
const engine = engineOf(navigator.userAgent);
const canSave = typeof window.showSaveFilePicker === "function";

// A row's states, as the status line counts them, and whether its Save as
// can be clicked then (not while it converts: a Save as clicked on a
// waiting row takes the place of its download).
const states = {
  waiting: { count: "waiting", canSave: true },
  busy: { count: "busy", canSave: false },
  done: { count: "ok", canSave: true },
  failed: { count: "failed", canSave: true },
};

// Why a conversion ended without its text, by the kind convert.js gives.
const failures = {
  read: (row, detail) => (m) => m.readFailed(row.file.name, detail),
  changed: (row) => (m) => m.changed(row.file.name),
  write: (row, detail) => (m) => m.writeFailed(row.hex, detail),
  lost: (row) => (m) => m.lost(row.hex, engine.name),
};

// What the drop target refuses a file for by its name.
const refusals = {
  device: (name) => (m) => m.device(name),
  trimmed: (name) => (m) => m.trimmed(name),
  tooLong: (name) => (m) => m.nameTooLong(name),
};

// What it says of a file by its first bytes, with the objcopy line (and,
// for a .hex of another tool, the new name) that the rules give.
const contents = {
  elf: { line: "elf", renamed: "hexIsElf" },
  intelHex: { line: "intelHex", renamed: "hexIsIntelHex" },
  srecord: { line: "srecord", renamed: "hexIsSrecord" },
};

function contentMessage(name, content, isHex) {
  if (content === "dump") return (m) => m.dump(name);
  const advice = module_.rules.advice(name, content);
  if (advice.said === "none") return isHex ? (m) => m.isHex(name) : null;
  if (advice.said === "tooLong") return (m) => m.nameTooLong(name);
  if (advice.said === "taken") return (m) => m.namesTaken(name);
  const { line, renamed } = contents[content];
  return advice.rename ? (m) => m[renamed](name, advice.rename, advice.line) : (m) => m[line](name, advice.line);
}

const rows = [];

function renderStatus() {
  if (module_ === null) {
    $("status").textContent = t().noModule(loadFailure);
    return;
  }
  const counts = { waiting: 0, busy: 0, ok: 0, failed: 0 };
  for (const row of rows) counts[states[row.state].count] += 1;
  const busy = rows.find((row) => row.state === "busy");
  $("status").textContent = rows.length === 0 ? "" : t().status({ ...counts, busy: busy ? busy.file.name : null });
}

function renderStatic() {
  document.documentElement.lang = language;
  document.title = t().title;
  $("title").textContent = t().title;
  $("intro").textContent = t().intro;
  $("drop-label").textContent = t().drop;
  $("choose").textContent = t().choose;
  $("choose").disabled = module_ === null;
  $("results-heading").textContent = t().results;
  $("language").textContent = t().language;
  $("language").setAttribute("aria-label", t().languageName);
  $("language").lang = language === "es" ? "en" : "es";
  $("version").textContent = t().version(version);
  $("encoder").textContent = module_ ? t().encoder(module_.kernel, module_.asked) : "";
  $("encoder").dataset.kernel = module_ ? module_.kernel : "";
  $("browsers").textContent = t().browsers;
  $("results-heading").hidden = rows.length === 0;
  for (const row of rows) row.render();
  renderStatus();
}

// One file's line: its name and its .hex's, its progress, what became of it.
class Row {
  constructor(file, target) {
    this.file = file;
    // As it was chosen: a file that differs once read is not this one.
    this.chosen = { size: file.size, lastModified: file.lastModified };
    this.hex = target.hex;
    // A .hex is judged by its content before anything else is said of it.
    this.isHex = target.refusal === "isHex";
    this.content = null;
    // What the row's next turn in the queue is for: a download or Save as.
    this.wanted = "download";
    this.picking = false;
    this.item = document.createElement("li");
    this.name = document.createElement("span");
    this.name.className = "name";
    this.progress = document.createElement("progress");
    this.progress.max = Math.max(file.size, 1);
    this.progress.value = 0;
    this.text = document.createElement("p");
    this.text.className = "message";
    this.item.append(this.name, this.progress, this.text);
    if (canSave && target.refusal === "none") {
      this.save = document.createElement("button");
      this.save.type = "button";
      this.save.addEventListener("click", () => this.saveAs());
      this.item.append(this.save);
    }
    $("results").append(this.item);
    rows.push(this);
    if (target.refusal === "none" || this.isHex) this.set("waiting", (m) => m.waiting());
    else this.set("failed", refusals[target.refusal](file.name));
  }
  render() {
    this.name.textContent = this.hex ? `${this.file.name} → ${this.hex}` : this.file.name;
    this.progress.setAttribute("aria-label", this.file.name);
    this.text.textContent = this.message(t());
    if (this.save) {
      this.save.textContent = t().saveAs;
      this.save.setAttribute("aria-label", t().saveAsName(this.hex));
    }
  }
  set(state, message) {
    if (!(state in states)) throw new Error(`no row state ${state}`);
    this.state = state;
    this.item.dataset.state = state;
    this.item.classList.toggle("failed", state === "failed");
    this.message = message;
    // One Save as at a time for a row: from its click until its text is saved.
    if (this.save) this.save.disabled = !states[state].canSave || this.picking || this.wanted === "save";
    this.progress.hidden = state !== "busy";
    this.render();
    renderStatus();
  }
  refuse(message) {
    if (this.save) this.save.remove();
    this.save = undefined;
    this.set("failed", message);
  }
  // The drop target's judgement of the file's first bytes, once: a
  // program or another tool's text is refused with the way to its image.
  async judge() {
    if (this.content === null) {
      const first = this.file.slice(0, module_.rules.headSize());
      let head;
      try {
        head = await first.arrayBuffer();
      } catch (error) {
        this.failWith(new ConvertError("read", detailOf(error)));
        return false;
      }
      this.content = module_.rules.recognise(new Uint8Array(head));
    }
    const refusal = contentMessage(this.file.name, this.content, this.isHex);
    if (refusal === null) return true;
    this.refuse(refusal);
    return false;
  }
  failWith(error) {
    const failure = error instanceof ConvertError ? failures[error.kind] : undefined;
    this.set("failed", failure ? failure(this, error.detail) : (m) => m.unexpected(this.hex, detailOf(error)));
  }
  // Converts into sink with the queue's encoder; false, with the row
  // saying why, if it ended without the whole text.
  async convertInto(encoder, sink) {
    this.set("busy", (m) => m.reading(this.file.name));
    this.progress.value = 0;
    try {
      const progress = (done) => (this.progress.value = done);
      await convert(encoder, module_.header, this.file, this.chosen, engine.rereads, sink, progress);
      return true;
    } catch (error) {
      await sink.abort?.();
      this.failWith(error);
      return false;
    }
  }
  textSize() {
    return module_.textSize(this.chosen.size);
  }
  // The default: the whole text in the browser, checked, then downloaded.
  async download(encoder) {
    if (this.wanted !== "download") return;
    if (!(await this.judge())) return;
    const text = this.textSize();
    if (text > engine.limit) {
      // Refused before a byte is read: there is no cutting it later.
      const { name, limit, holds } = engine;
      const sizes = (m) => formatSizes(text, limit, language);
      const why = canSave ? "tooLarge" : "tooLargeNoSave";
      this.set("failed", (m) => m[why](this.file.name, ...sizes(m), name, m.holds[holds]));
      return;
    }
    const sink = new DownloadSink();
    if (!(await this.convertInto(encoder, sink))) return;
    let blob;
    try {
      blob = await sink.finish(text);
    } catch (error) {
      return this.failWith(error);
    }
    await offerDownload(blob, this.hex);
    this.set("done", (m) => m.downloaded(this.hex, m.size(text)));
  }
  // Straight to a file on the disk, in the queue's turn like any other use
  // of the module; the picker is shown at once, while the click counts.
  async saveAs() {
    this.picking = true;
    this.save.disabled = true;
    let handle;
    try {
      handle = await window.showSaveFilePicker({ suggestedName: this.hex });
    } catch (error) {
      this.picking = false;
      // Cancelled: the row stays as it was, its explanation too.
      if (error?.name === "AbortError") return this.set(this.state, this.message);
      const before = this.message;
      return this.set(this.state, (m) => `${before(m)} ${m.pickerFailed(this.hex, detailOf(error))}`);
    }
    this.picking = false;
    this.wanted = "save";
    // A download that began while the picker was open goes on; Save as
    // waits its turn after it.
    if (this.state === "busy") this.save.disabled = true;
    else this.set("waiting", (m) => m.waitingSave(this.hex));
    const turn = queue.run(async (encoder) => {
      this.wanted = "download";
      if (!(await this.judge())) return;
      const sink = new DiskSink(handle);
      try {
        await sink.open();
      } catch (error) {
        return this.failWith(error);
      }
      if (!(await this.convertInto(encoder, sink))) return;
      try {
        await sink.finish();
      } catch (error) {
        return this.failWith(error);
      }
      this.set("done", (m) => m.saved(this.hex, m.size(this.textSize())));
    });
    await turn.catch((error) => this.failWith(error));
  }
}

// One drop or one choice: each file's name judged, then the plan of them all
// (one .hex for several files is refused for all of them), then each
// conversion queued in the order given.
function accept(files) {
  if (module_ === null) return;
  const fresh = files.map((file) => new Row(file, module_.rules.target(file.name)));
  const named = fresh.filter((row) => row.state !== "failed" && !row.isHex);
  const plan = module_.rules.plan(named.map((row) => row.hex));
  if (plan === null) {
    for (const row of fresh) row.refuse((m) => m.tooMany(files.length, module_.rules.dropRoom()));
    return;
  }
  named.forEach((row, i) => {
    if (plan[i].verdict !== "contested") return;
    const names = named.filter((_, j) => plan[j].first === plan[i].first).map((other) => other.file.name);
    row.refuse((m) => m.contested(row.hex, names));
  });
  for (const row of fresh) {
    if (row.state !== "waiting") continue;
    queue.run((encoder) => row.download(encoder)).catch((error) => row.failWith(error));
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
